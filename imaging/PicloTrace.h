#pragma once
// Debug trace: one line of text to a developer's receiver, a Unix datagram socket bound
// in the abstract namespace as "RECV_CLASS2/RECV". With no receiver bound a trace costs
// one failed connect and formats nothing.
//
// The text is formatted printf-style (UTF-8) into at most 4095 bytes (longer text is cut
// at a character boundary) and sent as one datagram with its terminating zero byte.
// Never blocks: a receiver whose queue is full loses the line. Any thread may trace.

#include <cstddef>

inline constexpr char kPicloTraceReceiver[] = "RECV_CLASS2/RECV";
inline constexpr size_t kPicloTraceMaxText = 4096;  // terminator included

// Bytes sent (terminator included), or 0 when nothing was sent.
int TraceToReceiver(const char* format, ...) __attribute__((format(printf, 1, 2)));
