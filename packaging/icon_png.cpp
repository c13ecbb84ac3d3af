// Build-time tool: paints one of the programs' SVG icons into a PNG of a given size, for desktops
// that look for a fixed-size icon. It reads only the few SVG shapes the icons are drawn with (rect,
// circle, and paths of straight lines) and fails on anything else, so an icon drawn with more
// never turns into a wrong picture without notice.
//
// Usage: icon_png INPUT.svg OUTPUT.png SIZE
// Fails (exit 1, no output written) on an element, attribute or path command it does not know.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Returns 1 so main can return it as the exit status; the PNG is saved only at the end, so no Fail
// leaves an output file.
int Fail(const QString& message)
{
    std::fprintf(stderr, "icon_png: %s\n", qPrintable(message));
    return 1;
}

// The defaults are SVG's own (black fill, no stroke, width 1) and hold for any attribute a shape
// leaves out.
struct Style {
    QColor fill = Qt::black;
    QColor stroke = Qt::transparent;
    double strokeWidth = 1.0;
};

// "#rrggbb" or "none".
std::optional<QColor> ColorOf(const QString& text)
{
    // "none" becomes transparent, and a transparent stroke later means no pen at all.
    if (text == QLatin1String("none"))
        return QColor(Qt::transparent);
    const QColor color = QColor::fromString(text);
    // The leading '#' is required, so colour names that QColor::fromString would accept are
    // refused.
    if (!text.startsWith('#') || !color.isValid())
        return std::nullopt;
    return color;
}

// A path of straight lines: absolute M, L, H, V and Z with their numbers.
std::optional<QPainterPath> PathOf(const QString& data)
{
    // Each letter and comma gets spaces around it and each comma becomes a space, so "M10,20L30
    // 40Z" splits into M, 10, 20, L, 30, 40, Z.
    QString spaced;
    for (const QChar c : data) {
        if (c.isLetter() || c == ',') {
            spaced += ' ';
            spaced += c == ',' ? QChar(' ') : c;
            spaced += ' ';
        } else {
            spaced += c;
        }
    }
    const QStringList tokens = spaced.split(' ', Qt::SkipEmptyParts);
    QPainterPath path;
    QPointF at;
    QChar command;
    // The loop does not advance i itself: a letter token sets the command, and number consumes the
    // tokens, so numbers with no new letter repeat the last command.
    for (qsizetype i = 0; i < tokens.size();) {
        if (tokens[i].size() == 1 && tokens[i][0].isLetter())
            command = tokens[i++][0];
        auto number = [&](double& value) {
            bool ok = false;
            // Past the last token the value is 0 and ok is false, so a command cut short fails the
            // path.
            value = i < tokens.size() ? tokens[i].toDouble(&ok) : 0.0;
            ++i;
            return ok;
        };
        // Starting from the current point lets H keep y and V keep x: at (10,20), "H 50" goes to
        // (50,20).
        double x = at.x();
        double y = at.y();
        if (command == 'M' || command == 'L') {
            if (!number(x) || !number(y))
                return std::nullopt;
        } else if (command == 'H') {
            if (!number(x))
                return std::nullopt;
        } else if (command == 'V') {
            if (!number(y))
                return std::nullopt;
        } else if (command == 'Z') {
            // Closing returns the current point to the start of the subpath; the command is
            // cleared, so numbers after Z without a new letter fail the path.
            path.closeSubpath();
            at = path.currentPosition();
            command = QChar();
            continue;
        } else {
            // Lower-case relative commands, curves and arcs all end up here.
            return std::nullopt;
        }
        at = QPointF(x, y);
        if (command == 'M') {
            path.moveTo(at);
            command = 'L';  // numbers after a move are lines
        } else {
            path.lineTo(at);
        }
    }
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: icon_png INPUT.svg OUTPUT.png SIZE");
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    // A size that is not a number gives 0 and is refused.
    const int size = std::atoi(argv[3]);
    if (size <= 0)
        return Fail(QString("no size: %1").arg(argv[3]));

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QString("%1: %2").arg(input, file.errorString()));

    // The image starts transparent, so whatever the icon leaves unpainted stays see-through.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QXmlStreamReader xml(&file);
    bool seenRoot = false;
    while (!xml.atEnd()) {
        // Only start elements matter; end elements, text and comments are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        // The first element must be an svg with a viewBox of "0 0 W H", W above 0.
        if (!seenRoot) {
            if (element != QLatin1String("svg"))
                return Fail(input + ": not an SVG file");
            const QStringList box = attributes.value("viewBox").toString().split(' ', Qt::SkipEmptyParts);
            if (box.size() != 4 || box[0].toDouble() != 0.0 || box[1].toDouble() != 0.0 || box[2].toDouble() <= 0.0)
                return Fail(input + ": the icon needs a viewBox \"0 0 W H\"");
            // Maps the viewBox onto the image: a 48-wide viewBox drawn at 256 scales by 256/48 ≈
            // 5.33, so x = 48 lands on 256.
            painter.scale(size / box[2].toDouble(), size / box[3].toDouble());
            seenRoot = true;
            continue;
        }

        // Each shape starts from the defaults; nothing is inherited from the svg element or an
        // enclosing group.
        Style style;
        QPainterPath shape;
        double x = 0, y = 0, width = 0, height = 0, rx = 0, cx = 0, cy = 0, r = 0;
        QString pathData;
        // Attributes are checked before the element name, so an unknown element carrying an
        // unknown attribute is reported for the attribute.
        for (const QXmlStreamAttribute& attribute : attributes) {
            const QString name = attribute.qualifiedName().toString();
            const QString value = attribute.value().toString();
            if (name == QLatin1String("fill") || name == QLatin1String("stroke")) {
                const std::optional<QColor> color = ColorOf(value);
                if (!color)
                    return Fail(QString("%1: colour %2=\"%3\" is not #rrggbb or none").arg(input, name, value));
                (name == QLatin1String("fill") ? style.fill : style.stroke) = *color;
            } else if (name == QLatin1String("stroke-width")) {
                style.strokeWidth = value.toDouble();
            } else if (name == QLatin1String("x")) {
                x = value.toDouble();
            } else if (name == QLatin1String("y")) {
                y = value.toDouble();
            } else if (name == QLatin1String("width")) {
                width = value.toDouble();
            } else if (name == QLatin1String("height")) {
                height = value.toDouble();
            } else if (name == QLatin1String("rx")) {
                rx = value.toDouble();
            } else if (name == QLatin1String("cx")) {
                cx = value.toDouble();
            } else if (name == QLatin1String("cy")) {
                cy = value.toDouble();
            } else if (name == QLatin1String("r")) {
                r = value.toDouble();
            } else if (name == QLatin1String("d")) {
                pathData = value;
            } else {
                // Any attribute not listed fails the tool, "id" and "transform" among them.
                return Fail(QString("%1: <%2> attribute %3 is not drawn by this tool").arg(input, element, name));
            }
        }
        if (element == QLatin1String("rect")) {
            // rx serves as both corner radii; 0 gives square corners.
            shape.addRoundedRect(QRectF(x, y, width, height), rx, rx);
        } else if (element == QLatin1String("circle")) {
            shape.addEllipse(QPointF(cx, cy), r, r);
        } else if (element == QLatin1String("path")) {
            const std::optional<QPainterPath> path = PathOf(pathData);
            if (!path)
                return Fail(QString("%1: path \"%2\" has more than M, L, H, V and Z").arg(input, pathData));
            shape = *path;
        } else {
            return Fail(QString("%1: <%2> is not drawn by this tool").arg(input, element));
        }
        painter.setBrush(style.fill);
        // A stroke left at its default, or given as "none", has alpha 0 and draws no outline.
        if (style.stroke.alpha() == 0)
            painter.setPen(Qt::NoPen);
        else
            painter.setPen(QPen(style.stroke, style.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(shape);
    }
    // A malformed document fails even after some shapes were drawn.
    if (xml.hasError())
        return Fail(QString("%1: %2").arg(input, xml.errorString()));
    if (!seenRoot)
        return Fail(input + ": not an SVG file");
    // Drawing must be finished before the image is saved.
    painter.end();
    if (!image.save(output, "PNG"))
        return Fail("cannot write " + output);
    return 0;
}
