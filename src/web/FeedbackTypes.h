#pragma once
// The feedback form's lists: the kinds of feedback with the description prompt and whether the
// error-log box is ticked, and the ways to respond.

#include <array>

namespace vexa::web {

struct FeedbackType {
    const char* name;    // the feedback type name: the e-mail subject and the thank-you text
    const char* prompt;  // the description's label
    bool errorLogTicked;
};

// The drop-down's items, by index.
inline constexpr std::array<const char*, 4> kFeedbackTypeItems{"General Feedback", "Feature Suggestion", "Bug Report",
                                                               "Other"};

//                                                 name                  prompt                                           ticked
inline constexpr std::array<FeedbackType, 4> kFeedbackTypes{{
    /* 0 */ {"General Feedback", "Please describe the feedback below", false},
    /* 1 */ {"Feature Suggestion", "Please describe the feature suggestion below", false},
    /* 2 */ {"Bug Report", "Please describe the bug or issue below", true},
    /* 3 */ {"Other Feedback", "Please describe the other feedback below", false},
}};
// Any other index.
inline constexpr FeedbackType kUnlistedFeedbackType{"General Feedback", "Please describe the feedback below", true};

constexpr const FeedbackType& FeedbackTypeAt(int index)
{
    return index >= 0 && index < static_cast<int>(kFeedbackTypes.size()) ? kFeedbackTypes[static_cast<unsigned>(index)]
                                                                         : kUnlistedFeedbackType;
}

inline constexpr std::array<const char*, 5> kRespondViaItems{
    "No response necessary", "Email", "Telephone (morning is best)", "Telephone (mid day is best)",
    "Telephone (afternoon is best)"};
inline constexpr int kNoResponseNeeded = 0;
inline constexpr int kDefaultRespondVia = 1;  // "Email"

// The chosen item's text; "Unknown RespondVia" without a valid choice.
constexpr const char* RespondViaText(int index)
{
    return index >= 0 && index < static_cast<int>(kRespondViaItems.size()) ? kRespondViaItems[static_cast<unsigned>(index)]
                                                                           : "Unknown RespondVia";
}

}  // namespace vexa::web
