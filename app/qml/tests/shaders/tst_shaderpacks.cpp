// The preview's shader packs as built: every variant the renderers need, and the interface
// (uniform block layout, sampler and stage inputs) that the QML effects bind by name, as Qt's
// own qsb tool reads them back.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

struct Dump {
    QStringList variants;
    QJsonObject reflection;
};

// The "Has N shaders" list and the reflection JSON of `qsb --dump`.
Dump dumpPack(const QString &fileName) {
    // Starts the qsb program whose path is compiled in. Every failure comes back as an empty Dump,
    // which interface() recognises by its empty reflection before it compares anything.
    QProcess qsb;
    qsb.start(QStringLiteral(VELMORA_QSB),
              {QStringLiteral("--dump"), QStringLiteral(VELMORA_SHADER_DIR "/") + fileName});
    // waitForFinished is false when qsb cannot start as well as when it runs past 30 seconds, so a
    // wrong tool path ends here too.
    if (!qsb.waitForFinished(30000) || qsb.exitCode() != 0)
        return {};
    const QString text = QString::fromUtf8(qsb.readAllStandardOutput());
    Dump dump;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Turns "  Shader 0: GLSL 150 [Standard]" into "GLSL 150". The two leading spaces are
        // required, so an unindented line of the same wording adds no second entry.
        if (trimmed.startsWith(QLatin1String("Shader ")) && trimmed.contains(QLatin1String(": ")) &&
            trimmed.endsWith(QLatin1String("[Standard]")) && line.startsWith(QLatin1String("  ")))
            dump.variants << trimmed.section(QLatin1String(": "), 1).remove(QLatin1String(" [Standard]"));
    }
    const int start = text.indexOf(QLatin1String("Reflection info: ")) + int(qstrlen("Reflection info: "));
    // The JSON ends at the first closing brace at the start of a line, which relies on nested
    // braces being indented. Adding 2 keeps that brace and drops the newline after it.
    const int end = text.indexOf(QLatin1String("\n}\n"), start) + 2;
    dump.reflection = QJsonDocument::fromJson(text.mid(start, end - start).toUtf8()).object();
    return dump;
}

// "name@offset" for every member of the block, in order, and the block's size and binding.
QString describeBlock(const QJsonObject &reflection) {
    // Only the first block is described. A pack without one yields empty and zero values, so the
    // comparison fails instead of the program crashing.
    const QJsonObject block = reflection.value(QLatin1String("uniformBlocks")).toArray().first().toObject();
    QStringList members;
    for (const QJsonValue &member : block.value(QLatin1String("members")).toArray())
        members << member[QLatin1String("name")].toString() + QLatin1Char('@') +
                       QString::number(member[QLatin1String("offset")].toInt());
    return QStringLiteral("%1 binding %2 size %3: %4")
        .arg(block.value(QLatin1String("blockName")).toString())
        .arg(block.value(QLatin1String("binding")).toInt())
        .arg(block.value(QLatin1String("size")).toInt())
        .arg(members.join(QLatin1Char(' ')));
}

QString describeIo(const QJsonObject &reflection, const char *key) {
    QStringList items;
    // An item with a binding shows it after the @, as samplers do; one without, such as a stage
    // input, shows its location.
    for (const QJsonValue &item : reflection.value(QLatin1String(key)).toArray())
        items << QStringLiteral("%1 %2@%3")
                     .arg(item[QLatin1String("type")].toString(), item[QLatin1String("name")].toString())
                     .arg(item[QLatin1String(item[QLatin1String("binding")].isUndefined() ? "location"
                                                                                          : "binding")]
                              .toInt());
    // Sorting the finished texts, which begin with the type, removes any dependence on qsb's
    // order: "vec2 texcoord@1" comes before "vec4 position@0".
    items.sort();
    return items.join(QLatin1String(", "));
}

} // namespace

class tst_ShaderPacks : public QObject {
    Q_OBJECT
private slots:
    void interface_data();
    void interface();
};

void tst_ShaderPacks::interface_data() {
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("samplers");
    QTest::addColumn<QString>("inputs");

    // The matrix fills bytes 0 to 63, the opacity 64 to 67 and the divider 68 to 71, hence size
    // 72. Renaming or moving a member in the shader changes this text.
    QTest::newRow("split view") << "split-view.frag.qsb"
                                << "buf binding 0 size 72: qt_Matrix@0 qt_Opacity@64 dividerValueX@68"
                                << "sampler2D source@1"
                                << "vec2 qt_TexCoord0@0";
    QTest::newRow("clone") << "clone.frag.qsb"
                           << "buf binding 0 size 68: qt_Matrix@0 qt_Opacity@64"
                           << "sampler2D source@1"
                           << "vec2 qt_TexCoord0@0";
    QTest::newRow("colour overlay, fragment")
        << "color-overlay.frag.qsb"
        << "buf binding 0 size 80: qt_Matrix@0 qt_Opacity@64 r@68 g@72 b@76"
        << "sampler2D source@1"
        << "vec2 qt_TexCoord0@0";
    // The block equals the one in the fragment row, since both stages share the buffer at binding
    // 0. An absent sampler list becomes an empty string in describeIo.
    QTest::newRow("colour overlay, vertex")
        << "color-overlay.vert.qsb"
        << "buf binding 0 size 80: qt_Matrix@0 qt_Opacity@64 r@68 g@72 b@76"
        << ""
        << "vec2 texcoord@1, vec4 position@0";
}

void tst_ShaderPacks::interface() {
    QFETCH(QString, pack);
    QFETCH(QString, block);
    QFETCH(QString, samplers);
    QFETCH(QString, inputs);

    const Dump dump = dumpPack(pack);
    QVERIFY2(!dump.reflection.isEmpty(), qPrintable(QStringLiteral("qsb could not read ") + pack));
    QStringList variants = dump.variants;
    variants.sort();
    // The whole list is compared, so an extra variant fails just as a missing one does.
    QCOMPARE(variants,
             QStringList({"GLSL 100 es", "GLSL 120", "GLSL 150", "HLSL 50", "MSL 12", "SPIR-V 100"}));
    QCOMPARE(describeBlock(dump.reflection), block);
    QCOMPARE(describeIo(dump.reflection, "combinedImageSamplers"), samplers);
    QCOMPARE(describeIo(dump.reflection, "inputs"), inputs);
}

QTEST_GUILESS_MAIN(tst_ShaderPacks)
#include "tst_shaderpacks.moc"
