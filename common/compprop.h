// The component reference table: 62 entries of 163 bytes (10106 bytes, no
// header). The table is constant data of the МИ 01.11.30 library; the main
// program copies it into a buffer of its own, patches the row bytes of the
// configured method, points the work record at it and sends it to the
// printing program. An entry's position 0..61 is the component's identity.
#pragma once

#include <cstdint>

#include "common/packed.h"
#include "common/workrecord.h"

#pragma pack(push, 1)

// Values of one reference temperature (0, 15 or 20 °C).
struct TYPE_COMP_TEMP {
  double Z;          // compressibility factor of the pure component, 101.325 kPa
  double SumFactor;  // summation factor (may be negative)
  double Hs;         // superior molar calorific value, kJ/mol
  double Hi;         // inferior molar calorific value, kJ/mol
};
VESTRA_RECORD_SIZE(TYPE_COMP_TEMP, 32);
VESTRA_FIELD_AT(TYPE_COMP_TEMP, Z, 0);
VESTRA_FIELD_AT(TYPE_COMP_TEMP, SumFactor, 8);
VESTRA_FIELD_AT(TYPE_COMP_TEMP, Hs, 16);
VESTRA_FIELD_AT(TYPE_COMP_TEMP, Hi, 24);

// One entry of the reference table. Row bytes: r >= 1 = row r-1 of that
// method's norm tables, 0 = the method has no norms for the component.
struct TYPE_COMP_PROPERTY {
  char Name[25];           // Windows-1251, at most 24 characters
  char Formula[10];        // at most 9 characters
  double MolarMass;        // g/mol
  TYPE_COMP_TEMP Temp[3];  // rt_0, rt_15, rt_20
  double Hs25;             // combustion at 25 °C, kJ/mol
  double Hi25;
  uint8_t Row30;
  uint8_t Row36;      // МИ 01.11.36 as stored; the configured method's after the start-up patch
  uint8_t Row59;
  uint8_t Row268_16;  // also М-МВИ-268-13 in single-analysis mode
  uint8_t Row268;
  uint8_t Row269;
  uint8_t HeavyFlag;     // 1 for the C5+ hydrocarbons
  uint8_t CarbonNumber;  // 5..8 for those, else 0
};
VESTRA_RECORD_SIZE(TYPE_COMP_PROPERTY, 163);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Name, 0);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Formula, 25);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, MolarMass, 35);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Temp, 43);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Hs25, 139);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Hi25, 147);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Row30, 155);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Row36, 156);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Row59, 157);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Row268_16, 158);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Row268, 159);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, Row269, 160);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, HeavyFlag, 161);
VESTRA_FIELD_AT(TYPE_COMP_PROPERTY, CarbonNumber, 162);

#pragma pack(pop)

// Size of the whole table in bytes (kLibCount = 62 entries of 163 bytes).
constexpr int kCompTableBytes = kLibCount * static_cast<int>(sizeof(TYPE_COMP_PROPERTY));
static_assert(kCompTableBytes == 10106, "the reference table is 10106 bytes");
