// Cells and message slots of the result records.
//
// Every number that a result record shows is a text of at most 14 characters
// in a 15-byte cell; " -" in a cell means that it has no value. A message
// slot holds a fixed sentence and component names, at most 299 characters.
#pragma once

constexpr int kNumberCellSize = 15;            // bytes of a number cell
constexpr int kNumberTextMax = 14;             // characters of a number text
constexpr const char kNoValueText[] = " -";    // a cell without a value
constexpr int kMessageSlotSize = 300;          // bytes of a message slot
