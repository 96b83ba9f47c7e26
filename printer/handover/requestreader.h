// The printing program's side of the hand-over: the argument, the reading of
// one request from the main program's shared memory into the receive buffers
// (receivebuffers.h), and the acknowledgement that lets the main program send
// its next request. Qt-free.
//
//   HandoverSession session;
//   RequestStatus status = session.Open(argv[1]);   // reads the request
//   ... serve it (SetPrinterData, the report of PrintRequest.bReportKind) ...
//   session.Acknowledge();                          // hands the record back
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/channel/memoryworker.h"
#include "common/printrequest.h"

namespace vestra {

// The handle of the argument: 0 when the text is empty or not a decimal
// integer (an optional sign and digits only) within 32 bits, else its value.
int32_t ParamToHandle(std::string_view text);

enum class RequestStatus {
  NoHandle,       // the argument is not a positive number (and name suffix): nothing touched
  NoConfig,       // no configuration object (the main program is gone): nothing to acknowledge
  MissingObject,  // the printer record or the request object could not be opened
  ShortRequest,   // the request object is shorter than its header
  WrongVersion,   // the request's format version is not 3
  UnknownKind,    // a report kind outside the request table
  ShortPayload,   // the payload is shorter than its header and counts announce
  Ready,          // the receive buffers hold the request
};

// Reads a payload of `kind` for request method `method` into the receive
// buffers. Every line count is cut to its buffer; the blocks behind the lines
// are taken where the sent count puts them. Method 7's sum block is read
// only when its bytes are there (SummaDataRead). ShortPayload when fewer
// bytes than the header, the counted lines and the property blocks need;
// UnknownKind for a kind outside the table.
RequestStatus ReadPayload(uint8_t kind, uint8_t method, const uint8_t* data, std::size_t size);

// Reads a whole request object (header + payload) into the receive buffers.
RequestStatus ReadRequest(const uint8_t* data, std::size_t size);

// True when the request must never show a box or a window: a hidden request
// or an archive request (taken from PrintRequest).
bool RequestIsUnattended();

class HandoverSession {
 public:
  // Reads one request; the receive buffers are cleared first. `argument` is
  // the main program's handle, optionally followed by the name suffix of its
  // objects (TMemoryWorker::NameSuffix).
  RequestStatus Open(std::string_view argument);
  // Hands the configuration record back with the flags of the objects taken
  // cleared (those not taken stay set). Only after the configuration object
  // was opened; at most once.
  void Acknowledge();
  bool ConfigOpened() const { return configOpened_; }
  TMemoryWorker& Worker() { return worker_; }

 private:
  TMemoryWorker worker_;
  bool configOpened_ = false;
  bool acknowledged_ = false;
};

// A line for stderr (UTF-8) that tells what a status other than Ready means.
std::string RequestStatusText(RequestStatus status);

}  // namespace vestra
