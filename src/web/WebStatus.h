#pragma once
// Status codes of the web services. The values never change: users see them in messages.

namespace vexa::web {

// The version check.
inline constexpr int kWebRequestFailed = -1001;   // no connection, an HTTP error status, a time-out, an abort
inline constexpr int kWebUnreadableBody = -1002;  // no "http" in the answer, or no readable version or URL

// The feedback send (SendFeedback).
inline constexpr int kFeedbackSent = 1;          // posted, and the server confirmed it
inline constexpr int kFeedbackFileRefused = 0;   // not posted: the user's file could not be added
inline constexpr int kFeedbackFailed = -1000;    // posted without confirmation, or the request failed

}  // namespace vexa::web
