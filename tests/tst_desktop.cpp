// The game as the desktop sees it: the installed tree, its entry and
// metainfo as the desktop's own validators judge them, the Debian package
// built with CPack, and GNOME's event-sound switch that the beep obeys.

#include "desktop/Beep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// GIO's D-Bus headers name struct members "signals", a keyword of Qt's.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <cstdio>
#include <cstring>

namespace {

const QString AppId = QStringLiteral("io.github.quarrow.Quarrow");

struct TRun {
    bool finished{false};
    int exitCode{-1};
    QByteArray out;
    QByteArray err;
    QString Describe(const QString& what) const
    {
        return QStringLiteral("%1: exit %2\n%3%4")
            .arg(what)
            .arg(exitCode)
            .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(err));
    }
    bool Ok() const { return finished && exitCode == 0; }
};

TRun Run(const QString& program, const QStringList& args,
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(10000))
        return r;
    r.finished = p.waitForFinished(240000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// What a desktop entry's main group says, key by key.
QMap<QString, QString> DesktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'['))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// Text of the first element of each named kind in an XML file, keyed by
// name; attributes as name@attribute.
QMap<QString, QString> XmlFields(const QString& path, const QStringList& names)
{
    QMap<QString, QString> fields;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fields;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (!names.contains(name) || fields.contains(name))
            continue;
        for (const QXmlStreamAttribute& a : xml.attributes())
            fields.insert(name + u'@' + a.name().toString(), a.value().toString());
        fields.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified());
    }
    return fields;
}

// The files that the install rules and the package both have to bring.
QStringList InstalledFiles()
{
    QStringList files = {
        QStringLiteral("bin/quarrow"),
        QStringLiteral("share/applications/%1.desktop").arg(AppId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId),
        QStringLiteral("share/man/man6/quarrow.6.gz"),
    };
    for (int size : {48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    return files;
}

const char* const PrintEventSounds = "--print-event-sounds";

// The child of eventSounds: stores "on" or "off" in the sound settings when
// given, then answers what the beep would go by.
int PrintEventSoundsEnabled(const char* store)
{
    if (store != nullptr) {
        GSettings* settings = g_settings_new("org.gnome.desktop.sound");
        g_settings_set_boolean(settings, "event-sounds", std::strcmp(store, "on") == 0);
        g_object_unref(settings);
    }
    std::puts(EventSoundsEnabled() ? "on" : "off");
    return 0;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFile_data();
    void installedFile();
    void iconSizes();
    void manualPage();
    void validators_data();
    void validators();
    void entryAndMetainfoAgree();
    void debianPackage();
    void eventSounds_data();
    void eventSounds();

private:
    QString Installed(const QString& relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
};

void TestDesktop::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const TRun install =
        Run(QStringLiteral(QUARROW_CMAKE), {QStringLiteral("--install"), QStringLiteral(QUARROW_BUILD_DIR),
                                            QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.Ok(), qPrintable(install.Describe(QStringLiteral("cmake --install"))));
}

void TestDesktop::installedFile_data()
{
    QTest::addColumn<QString>("path");
    for (const QString& path : InstalledFiles())
        QTest::newRow(qPrintable(path)) << path;
}

void TestDesktop::installedFile()
{
    QFETCH(QString, path);
    const QFileInfo info(Installed(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    if (path.startsWith(QLatin1String("bin/")))
        QVERIFY(info.isExecutable());
}

// Each fixed-size theme icon has the size its directory claims.
void TestDesktop::iconSizes()
{
    for (int size : {48, 64, 128, 256}) {
        const QImage icon(Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId)));
        QCOMPARE(icon.size(), QSize(size, size));
        // the board's corner is rounded off, its middle is opaque
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
}

void TestDesktop::manualPage()
{
    const TRun unzip =
        Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), Installed(QStringLiteral("share/man/man6/quarrow.6.gz"))});
    QVERIFY2(unzip.Ok(), qPrintable(unzip.Describe(QStringLiteral("gzip -dc"))));
    const QString page = QString::fromUtf8(unzip.out);
    QVERIFY(page.contains(QLatin1String(".TH QUARROW 6")));
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONTROLS", "FILES"})
        QVERIFY2(page.contains(QLatin1String(".SH ") + QLatin1String(section)), section);
    // Each of the program's own options heads its entry in bold.
    for (const char* option : {"-h", "--help", "-v", "--version"}) {
        const QString escaped = QString::fromLatin1(option).replace(u'-', QLatin1String("\\-"));
        const QRegularExpression entry(QStringLiteral("\\.TP\n\\.BR? ([^\\n]* )?") +
                                       QRegularExpression::escape(escaped) + QStringLiteral("( |\\n)"));
        QVERIFY2(page.contains(entry), option);
    }
    QVERIFY(page.contains(QLatin1String("$XDG_CONFIG_HOME/quarrow/quarrow.ini")));

    // As man formats it: tables and the man macros, every warning on.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("quarrow.6"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(unzip.out) == unzip.out.size());
    file.close();
    const TRun format = Run(QStringLiteral("groff"), {QStringLiteral("-t"), QStringLiteral("-man"),
                                                      QStringLiteral("-ww"), QStringLiteral("-z"), source});
    QVERIFY2(format.Ok() && format.err.isEmpty(), qPrintable(format.Describe(QStringLiteral("groff"))));
}

void TestDesktop::validators_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("file");
    // desktop-file-validate passes hints with exit 0; they are not wanted either
    QTest::addColumn<bool>("silent");
    QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList()
                                   << QStringLiteral("share/applications/%1.desktop").arg(AppId) << true;
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
                              << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId) << false;
}

void TestDesktop::validators()
{
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    QFETCH(QString, file);
    QFETCH(bool, silent);
    QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(),
             qPrintable(program + QStringLiteral(" is not installed")));
    const TRun check = Run(program, options << Installed(file));
    QVERIFY2(check.Ok(), qPrintable(check.Describe(program)));
    if (silent)
        QVERIFY2(check.out.trimmed().isEmpty() && check.err.trimmed().isEmpty(), qPrintable(check.Describe(program)));
}

// The entry, the metainfo and the installed files name each other.
void TestDesktop::entryAndMetainfoAgree()
{
    const QString entryName = AppId + QStringLiteral(".desktop");
    const QMap<QString, QString> entry = DesktopEntry(Installed(QStringLiteral("share/applications/") + entryName));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Quarrow"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), AppId);
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Game;BlocksGame;"));
    QVERIFY(!entry.value(QStringLiteral("Comment")).isEmpty());
    QVERIFY(!entry.value(QStringLiteral("Keywords")).isEmpty());
    // Exec runs the installed binary, whose name Qt's X11 window class
    // instance also takes, so the entry's window class matches the window.
    const QString exec = entry.value(QStringLiteral("Exec"));
    QVERIFY(QFileInfo(Installed(QStringLiteral("bin/") + exec)).isExecutable());
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), exec);

    const QMap<QString, QString> info =
        XmlFields(Installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId)),
                  {QStringLiteral("id"), QStringLiteral("launchable"), QStringLiteral("name"),
                   QStringLiteral("metadata_license"), QStringLiteral("content_rating"), QStringLiteral("release"),
                   QStringLiteral("image"), QStringLiteral("developer_name"), QStringLiteral("binary")});
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("id"), AppId},
        {QStringLiteral("launchable"), entryName},
        {QStringLiteral("launchable@type"), QStringLiteral("desktop-id")},
        {QStringLiteral("name"), entry.value(QStringLiteral("Name"))},
        {QStringLiteral("metadata_license"), QStringLiteral("CC0-1.0")},
        {QStringLiteral("content_rating@type"), QStringLiteral("oars-1.1")},
        {QStringLiteral("release@version"), QStringLiteral("1.0")},
        {QStringLiteral("release@date"), QStringLiteral("2026-12-15")},
        {QStringLiteral("image"), QStringLiteral("https://github.com/quarrow/quarrow/raw/main/docs/screenshot.png")},
        {QStringLiteral("developer_name"), QStringLiteral("the Quarrow developers")},
        {QStringLiteral("binary"), exec},
    };
    for (const auto& [field, value] : expected)
        QVERIFY2(info.value(field) == value, qPrintable(field + QStringLiteral(": ") + info.value(field)));
}

void TestDesktop::debianPackage()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const TRun cpack = Run(QStringLiteral(QUARROW_CPACK),
                           {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                            QStringLiteral(QUARROW_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()});
    QVERIFY2(cpack.Ok(), qPrintable(cpack.Describe(QStringLiteral("cpack"))));
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("quarrow_1.0_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = QDir(out.path()).filePath(debs.first());

    const TRun contents = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QVERIFY2(contents.Ok(), qPrintable(contents.Describe(QStringLiteral("dpkg-deb -c"))));
    const QString listing = QString::fromUtf8(contents.out);
    for (const QString& file : InstalledFiles())
        QVERIFY2(listing.contains(QStringLiteral(" ./usr/") + file + u'\n'), qPrintable(file));

    const QStringList fields = {QStringLiteral("Package"),    QStringLiteral("Version"), QStringLiteral("Section"),
                                QStringLiteral("Maintainer"), QStringLiteral("Depends"), QStringLiteral("Recommends")};
    const TRun control = Run(QStringLiteral("dpkg-deb"), QStringList{QStringLiteral("-f"), deb} + fields);
    QVERIFY2(control.Ok(), qPrintable(control.Describe(QStringLiteral("dpkg-deb -f"))));
    QMap<QString, QString> value;
    for (const QString& line : QString::fromUtf8(control.out).split(u'\n', Qt::SkipEmptyParts))
        value.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    QCOMPARE(value.value(QStringLiteral("Package")), QStringLiteral("quarrow"));
    QCOMPARE(value.value(QStringLiteral("Version")), QStringLiteral("1.0"));
    QCOMPARE(value.value(QStringLiteral("Section")), QStringLiteral("games"));
    QCOMPARE(value.value(QStringLiteral("Maintainer")),
             QStringLiteral("the Quarrow developers <quarrow@users.noreply.github.com>"));
    const QStringList depends = value.value(QStringLiteral("Depends")).split(QStringLiteral(", "));
    QVERIFY2(depends.contains(QStringLiteral("fonts-liberation")), qPrintable(depends.join(u'|')));
    // what dpkg-shlibdeps found in the binary
    for (const char* library : {"libqt6widgets6", "libcanberra0", "libglib2.0-0", "libc6"}) {
        const QRegularExpression dependency(
            QStringLiteral("^%1( \\(.*\\))?$").arg(QRegularExpression::escape(QLatin1String(library))));
        QVERIFY2(!depends.filter(dependency).isEmpty(),
                 qPrintable(QLatin1String(library) + QStringLiteral(" not in ") + depends.join(u'|')));
    }
    const QStringList recommends = value.value(QStringLiteral("Recommends")).split(QStringLiteral(", "));
    QCOMPARE(recommends, (QStringList{QStringLiteral("qt6-wayland"), QStringLiteral("libcanberra-pulse")}));
}

// Each case runs this program again, as a child that answers
// EventSoundsEnabled() under GSettings of its own: GIO reads where schemas
// are once per process.
void TestDesktop::eventSounds_data()
{
    QTest::addColumn<QString>("schemaDefault"); // empty: no such schema installed
    QTest::addColumn<QString>("stored");        // empty: the default stays
    QTest::addColumn<QString>("expected");
    QTest::newRow("no schema") << QString() << QString() << QStringLiteral("on");
    QTest::newRow("default on") << QStringLiteral("true") << QString() << QStringLiteral("on");
    QTest::newRow("default off") << QStringLiteral("false") << QString() << QStringLiteral("off");
    QTest::newRow("turned off") << QStringLiteral("true") << QStringLiteral("off") << QStringLiteral("off");
    QTest::newRow("turned on") << QStringLiteral("false") << QStringLiteral("on") << QStringLiteral("on");
}

void TestDesktop::eventSounds()
{
    QFETCH(QString, schemaDefault);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString schemas = dir.filePath(QStringLiteral("schemas"));
    QVERIFY(QDir().mkpath(schemas));
    if (!schemaDefault.isEmpty()) {
        QFile xml(schemas + QStringLiteral("/org.gnome.desktop.sound.gschema.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral("<schemalist>\n"
                                 "  <schema id=\"org.gnome.desktop.sound\" path=\"/org/gnome/desktop/sound/\">\n"
                                 "    <key name=\"event-sounds\" type=\"b\"><default>%1</default></key>\n"
                                 "    <key name=\"theme-name\" type=\"s\"><default>'freedesktop'</default></key>\n"
                                 "  </schema>\n"
                                 "</schemalist>\n")
                      .arg(schemaDefault)
                      .toUtf8());
        xml.close();
        const TRun compile = Run(QStringLiteral("glib-compile-schemas"), {schemas});
        QVERIFY2(compile.Ok(), qPrintable(compile.Describe(QStringLiteral("glib-compile-schemas"))));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemas);
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // keeps the schemas of the machine, installed under the data dirs, out
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    QStringList args{QString::fromLatin1(PrintEventSounds)};
    if (!stored.isEmpty())
        args << stored;
    const TRun child = Run(QCoreApplication::applicationFilePath(), args, env);
    QVERIFY2(child.Ok(), qPrintable(child.Describe(QStringLiteral("child"))));
    QCOMPARE(QString::fromLatin1(child.out.trimmed()), expected);
}

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], PrintEventSounds) == 0)
        return PrintEventSoundsEnabled(argc >= 3 ? argv[2] : nullptr);
    QCoreApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
