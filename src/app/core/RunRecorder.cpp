/*
 * Wraps another UpdateUi. Each call is passed on to it, while the steps and boxes are kept with
 * their times on a steady clock counted from construction. A step stays open until the next
 * ShowStep or Finish closes it, and takes the bar position last given to ShowProgress as its end.
 */
#include "app/core/RunRecorder.h"

#include <QDateTime>

namespace vexa::app {

RunRecorder::RunRecorder(UpdateUi& inner)
    : inner_(inner), start_(std::chrono::steady_clock::now()),
      startedUtc_(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString())
{
}

double RunRecorder::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RunRecorder::CloseStep()
{
    if (steps_.empty())
        return;
    Step& last = steps_.back();
    last.seconds = ElapsedSeconds() - last.startSeconds;
    last.barAtEnd = bar_;
}

void RunRecorder::ShowStep(const std::string& text)
{
    CloseStep();
    // The new step's duration stays 0 until it is closed, and its bar starts where the bar stands
    // now.
    steps_.push_back({text, ElapsedSeconds(), 0, bar_});
    inner_.ShowStep(text);
}

void RunRecorder::ShowProgress(int position)
{
    bar_ = position;
    inner_.ShowProgress(position);
}

void RunRecorder::ErrorDialog(const std::string& text, const std::string& title, DialogKind kind)
{
    messages_.push_back({DialogKindName(kind), title, text, {}, ElapsedSeconds()});
    inner_.ErrorDialog(text, title, kind);
}

Answer RunRecorder::QuestionBox(const std::string& text, const std::string& title)
{
    // The entry is written after the inner box returns, so its time is when the user answered, not
    // when it was asked.
    const Answer answer = inner_.QuestionBox(text, title);
    messages_.push_back({"Question", title, text, answer == Answer::Ok ? "OK" : "Cancel", ElapsedSeconds()});
    return answer;
}

void RunRecorder::Finish()
{
    CloseStep();
}

}  // namespace vexa::app
