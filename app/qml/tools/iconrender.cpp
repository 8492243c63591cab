// Build-time tool: renders the module's icon drawings to PNG at the theme's sizes, and draws
// the frames of the busy spinner.
//
//   iconrender <drawing.svg> <out.png> <width> <height>
//   iconrender --spinner <out directory> <frame count> <size>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

constexpr auto kSpinnerOuter = "#606BFF";
constexpr auto kSpinnerInner = "#99A0FF";

int fail(const QString &message) {
    QTextStream(stderr) << "iconrender: " << message << Qt::endl;
    return 1;
}

int renderDrawing(const QString &drawing, const QString &output, int width, int height) {
    QSvgRenderer renderer(drawing);
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read %1").arg(drawing));
    // A size argument that does not parse arrives as 0 and gives a null image. That cannot be
    // saved, so such a run ends with the "cannot write" message.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is stretched to fill the whole rectangle, so a width and height in another ratio
    // than the drawing's distort it.
    renderer.render(&painter, QRectF(0, 0, width, height));
    // The painter has to let go of the image before it is saved.
    painter.end();
    if (!image.save(output, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

// Two arcs turning in opposite directions; the outer one also breathes in length.
void drawSpinnerFrame(QImage &image, double phase) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = image.width();
    const auto arc = [&](double inset, double width, const char *color, double startDeg, double spanDeg) {
        QPen pen{QColor(color)};
        pen.setWidthF(width);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF box(inset, inset, size - 2 * inset, size - 2 * inset);
        // drawArc counts in sixteenths of a degree from three o'clock, positive being
        // counter-clockwise, so 120 degrees is passed as 1920.
        painter.drawArc(box, int(startDeg * 16), int(spanDeg * 16));
    };
    // The span swings between 140 and 260 degrees: phase 0.25 gives 260, phase 0.75 gives 140.
    const double outerSpan = 200 + 60 * std::sin(phase * 2 * M_PI);
    // Strokes thick enough to read when the spinner is shown at 10 pixels.
    arc(size * 0.1, size * 0.14, kSpinnerOuter, -phase * 360, outerSpan);
    // Over one cycle this arc makes two whole turns and the outer one a single turn the other way,
    // so the last frame leads into the first without a jump.
    arc(size * 0.3, size * 0.12, kSpinnerInner, phase * 360 * 2 + 90, 120);
}

int renderSpinner(const QString &directory, int frames, int size) {
    if (!QDir().mkpath(directory))
        return fail(QStringLiteral("cannot create %1").arg(directory));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < frames; ++i) {
        // The phase stays below 1: four frames use 0, 0.25, 0.5 and 0.75, since 1 would repeat the
        // first picture.
        drawSpinnerFrame(image, double(i) / frames);
        const QString name = QStringLiteral("%1/frame-%2.png").arg(directory).arg(i, 3, 10, QLatin1Char('0'));
        if (!image.save(name, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(name));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // Has to be set before the application object exists, which picks its platform plugin then;
    // this lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Both forms take four arguments, so the spinner is tested first; otherwise "--spinner" would
    // be read as the drawing's path.
    if (args.size() == 4 && args[0] == QLatin1String("--spinner"))
        return renderSpinner(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() == 4)
        return renderDrawing(args[0], args[1], args[2].toInt(), args[3].toInt());
    return fail(QStringLiteral("usage: iconrender <drawing.svg> <out.png> <width> <height> | "
                               "--spinner <directory> <frames> <size>"));
}
