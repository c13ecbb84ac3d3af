/*
 * Implements the device process's UpdateUi by writing each reported UI call as one compact JSON
 * object per line on the given stream. Each line is flushed as soon as it is written, so the
 * reading station sees it at once. Repeated progress positions are dropped, and each question is
 * answered from the answerOk_ flag set at construction, with the answer included in the event. The
 * run's record goes out last through End.
 */
#include "app/cli/StationEvents.h"

#include <QJsonDocument>

namespace vexa::cli {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

void StationEventsUi::Send(const QJsonObject& event)
{
    // Compact JSON contains no newlines, so the '\n' written after it is the only line break and
    // the reader can split events on lines.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void StationEventsUi::ShowStep(const std::string& text)
{
    Send({{"event", "step"}, {"text", Q(text)}});
}

void StationEventsUi::ShowProgress(int position)
{
    // position_ starts at -1, so the first position, even 0, is always sent; only an exact repeat
    // is dropped.
    if (position == position_)
        return;
    position_ = position;
    Send({{"event", "progress"}, {"position", position}});
}

void StationEventsUi::ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind)
{
    Send({{"event", "message"}, {"kind", app::DialogKindName(kind)}, {"title", Q(title)}, {"text", Q(text)}});
}

app::Answer StationEventsUi::QuestionBox(const std::string& text, const std::string& title)
{
    // No one is asked: the answer was fixed at construction, and the event carries "OK" or
    // "Cancel" so the station can show it.
    const app::Answer answer = answerOk_ ? app::Answer::Ok : app::Answer::Cancel;
    Send({{"event", "question"},
          {"title", Q(title)},
          {"text", Q(text)},
          {"answer", answer == app::Answer::Ok ? "OK" : "Cancel"}});
    return answer;
}

void StationEventsUi::End(const QJsonObject& record)
{
    Send({{"event", "end"}, {"record", record}});
}

}  // namespace vexa::cli
