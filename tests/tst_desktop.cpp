// The game as the desktop sees it: the installed tree, its entry and
// metainfo as the desktop's own validators judge them, the Debian package
// built with CPack as lintian, a second build and apt judge it, and GNOME's
// sound settings that the beep obeys: the event-sound switch and the sound
// theme.

#include "desktop/Beep.h"
#include "testkit/SecondAccount.h"
#include "testkit/SoundServer.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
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
#include <iostream>
#include <limits>

namespace {

const QString AppId = QStringLiteral("io.github.quarrow.Quarrow");
// The store's screenshot: the window at a scale of 2, from the end-to-end
// test (see the README).
const QString ScreenshotUrl = QStringLiteral("https://github.com/quarrow/quarrow/raw/main/docs/screenshot@2x.png");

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
        QStringLiteral("games/quarrow"),
        QStringLiteral("share/applications/%1.desktop").arg(AppId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId),
        QStringLiteral("share/man/man6/quarrow.6.gz"),
        QStringLiteral("share/doc/quarrow/copyright"),
        QStringLiteral("share/doc/quarrow/changelog.gz"),
    };
    for (int size : {48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    return files;
}

// The package as the README builds it, from a build directory into out:
// its path, or why there is none. SOURCE_DATE_EPOCH, which Debian's builds
// take from the changelog, stands for every time stamp in it.
struct TPackage {
    QString deb;
    QString problem;
};

const QString PackageEpoch = QStringLiteral("1797336000"); // the release, 2026-12-15 12:00 UTC

TPackage BuildPackage(const QString& buildDir, const QString& out, const QString& epoch)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), epoch);
    const TRun cpack = Run(QStringLiteral(QUARROW_CPACK),
                           {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                            buildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out},
                           env);
    if (!cpack.Ok())
        return {QString(), cpack.Describe(QStringLiteral("cpack"))};
    const QStringList debs = QDir(out).entryList({QStringLiteral("quarrow_1.0_*.deb")}, QDir::Files);
    if (debs.size() != 1)
        return {QString(), QStringLiteral("cpack made %1 packages: %2").arg(debs.size()).arg(debs.join(u' '))};
    return {QDir(out).filePath(debs.first()), QString()};
}

QByteArray Sha256(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result().toHex();
}

// The lines of a tool's output that start with one of the prefixes.
QStringList LinesStartingWith(const QByteArray& output, const QStringList& prefixes)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(output).split(u'\n'))
        for (const QString& prefix : prefixes)
            if (line.startsWith(prefix))
                found << line;
    return found;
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
    std::puts(SoundSettings().eventSounds ? "on" : "off");
    return 0;
}

const char* const BeepInTheme = "--beep-in-theme";

// The child of beepPlaysTheUsersTheme: stores a sound theme in the sound
// settings when given, beeps, and lives until its input ends, so that the
// sound it started still plays when the test looks.
int BeepInStoredTheme(const char* theme)
{
    if (theme != nullptr) {
        GSettings* settings = g_settings_new("org.gnome.desktop.sound");
        g_settings_set_string(settings, "theme-name", theme);
        g_object_unref(settings);
    }
    TBeep beep(nullptr);
    beep.Play();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    return 0;
}

// GNOME's sound schema with the event-sound switch's default, compiled into
// `schemas`; the theme's default is GNOME's own.
QString CompileSoundSchema(const QString& schemas, const QString& eventSoundsDefault)
{
    QFile xml(schemas + QStringLiteral("/org.gnome.desktop.sound.gschema.xml"));
    if (!xml.open(QIODevice::WriteOnly))
        return xml.errorString();
    xml.write(QStringLiteral("<schemalist>\n"
                             "  <schema id=\"org.gnome.desktop.sound\" path=\"/org/gnome/desktop/sound/\">\n"
                             "    <key name=\"event-sounds\" type=\"b\"><default>%1</default></key>\n"
                             "    <key name=\"theme-name\" type=\"s\"><default>'freedesktop'</default></key>\n"
                             "  </schema>\n"
                             "</schemalist>\n")
                  .arg(eventSoundsDefault)
                  .toUtf8());
    xml.close();
    const TRun compile = Run(QStringLiteral("glib-compile-schemas"), {schemas});
    return compile.Ok() ? QString() : compile.Describe(QStringLiteral("glib-compile-schemas"));
}

// GSettings of their own, in memory, over the schemas in `schemas`; the data
// folders (where the machine's schemas and sound themes are) only `data`.
QProcessEnvironment OwnSoundSettings(const QString& schemas, const QString& data)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemas);
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), data);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    return env;
}

// A sound theme holding one sound, "dialog-information": ten seconds of
// silence, long enough to be seen playing. The sound's path.
QString MakeSoundTheme(const QString& data, const QString& theme)
{
    const QString folder = data + QStringLiteral("/sounds/") + theme;
    if (!QDir().mkpath(folder + QStringLiteral("/stereo")))
        return {};
    QFile index(folder + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return {};
    index.write("[Sound Theme]\nName=" + theme.toUtf8() + "\nDirectories=stereo\n\n[stereo]\nOutputProfile=stereo\n");
    // RIFF WAVE, PCM, one channel of unsigned 8-bit samples at 8000 Hz.
    constexpr quint32 rate = 8000;
    constexpr quint32 samples = 10 * rate;
    QByteArray wave;
    QDataStream out(&wave, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << rate << quint16(1) << quint16(8);
    out.writeRawData("data", 4);
    out << samples;
    wave.append(QByteArray(samples, char(0x80)));
    const QString sound = folder + QStringLiteral("/stereo/dialog-information.wav");
    QFile file(sound);
    if (!file.open(QIODevice::WriteOnly) || file.write(wave) != wave.size())
        return {};
    return sound;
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
    void changelogNamesRelease();
    void debianPackage();
    void lintianFindsNothing();
    void packageReproducible();
    void aptInstallsAndRemoves();
    void eventSounds_data();
    void eventSounds();
    void beepPlaysTheUsersTheme_data();
    void beepPlaysTheUsersTheme();

private:
    QString Installed(const QString& relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
    // the package of this build, made once, in a folder others may read:
    // apt's download sandbox reads it as its own user
    QTemporaryDir m_packageDir;
    TPackage m_package;
};

void TestDesktop::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const TRun install =
        Run(QStringLiteral(QUARROW_CMAKE), {QStringLiteral("--install"), QStringLiteral(QUARROW_BUILD_DIR),
                                            QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.Ok(), qPrintable(install.Describe(QStringLiteral("cmake --install"))));

    QVERIFY(m_packageDir.isValid());
    QVERIFY(QFile::setPermissions(m_packageDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::ExeOther));
    m_package = BuildPackage(QStringLiteral(QUARROW_BUILD_DIR), m_packageDir.path(), PackageEpoch);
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
    if (path.startsWith(QLatin1String("games/")))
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
    TRun check = Run(program, options << Installed(file));
    // Debian 12's desktop-file-validate (0.26) predates the format's 1.5,
    // which brought SingleMainWindow, and calls the key an error; later
    // ones know it.
    const QByteArray olderFormat =
        ": error: file contains key \"SingleMainWindow\" in group \"Desktop Entry\", but "
        "keys extending the format should start with \"X-\"";
    if (program == QLatin1String("desktop-file-validate") && check.exitCode == 1 &&
        check.out.trimmed().endsWith(olderFormat) && check.out.trimmed().count('\n') == 0) {
        qInfo("%s knows the format before 1.5: SingleMainWindow taken as an error", qPrintable(program));
        check = {true, 0, {}, check.err};
    }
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
    QVERIFY(QFileInfo(Installed(QStringLiteral("games/") + exec)).isExecutable());
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), exec);
    // One window: a launcher offers no "new window", and GNOME before the
    // key of the 1.5 format reads its own.
    QCOMPARE(entry.value(QStringLiteral("SingleMainWindow")), QStringLiteral("true"));
    QCOMPARE(entry.value(QStringLiteral("X-GNOME-SingleWindow")), QStringLiteral("true"));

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
        {QStringLiteral("image"), ScreenshotUrl},
        {QStringLiteral("image@type"), QStringLiteral("source")},
        {QStringLiteral("image@width"), QStringLiteral("880")},
        {QStringLiteral("image@height"), QStringLiteral("840")},
        {QStringLiteral("image@scale"), QStringLiteral("2")},
        {QStringLiteral("developer_name"), QStringLiteral("the Quarrow developers")},
        {QStringLiteral("binary"), exec},
    };
    for (const auto& [field, value] : expected)
        QVERIFY2(info.value(field) == value, qPrintable(field + QStringLiteral(": ") + info.value(field)));
    // the screenshot in the tree that the address names, as large as it says
    const QString shot = QStringLiteral(QUARROW_SOURCE_DIR "/") + ScreenshotUrl.section(QStringLiteral("/main/"), 1);
    QCOMPARE(QImage(shot).size(), QSize(880, 840));
}

// The changelog's latest entry is this release, as the metainfo dates it.
void TestDesktop::changelogNamesRelease()
{
    const QString changelog = Installed(QStringLiteral("share/doc/quarrow/changelog.gz"));
    const TRun entry =
        Run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$1\" | dpkg-parsechangelog -l -"),
                                   QStringLiteral("sh"), changelog});
    QVERIFY2(entry.Ok() && entry.err.isEmpty(), qPrintable(entry.Describe(QStringLiteral("dpkg-parsechangelog"))));
    QMap<QString, QString> field;
    for (const QString& line : QString::fromUtf8(entry.out).split(u'\n'))
        if (!line.startsWith(u' '))
            field.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    QCOMPARE(field.value(QStringLiteral("Source")), QStringLiteral("quarrow"));
    QCOMPARE(field.value(QStringLiteral("Version")), QStringLiteral("1.0"));
    QCOMPARE(field.value(QStringLiteral("Distribution")), QStringLiteral("unstable"));
    const QMap<QString, QString> info =
        XmlFields(Installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId)), {QStringLiteral("release")});
    QCOMPARE(QDateTime::fromString(field.value(QStringLiteral("Date")), Qt::RFC2822Date).date(),
             QDate::fromString(info.value(QStringLiteral("release@date")), Qt::ISODate));
    // the time that the package checks here stand for, as the README takes it
    QCOMPARE(field.value(QStringLiteral("Timestamp")), PackageEpoch);
    // compressed as Debian wants it: the most, and no name or time of its own
    QFile file(changelog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(10);
    QCOMPARE(header.mid(4, 4), QByteArray(4, '\0'));
    QCOMPARE(header.at(3) & 0x08, 0);
    QCOMPARE(header.at(8), '\x02');
}

void TestDesktop::debianPackage()
{
    QVERIFY2(m_package.problem.isEmpty(), qPrintable(m_package.problem));
    const QString& deb = m_package.deb;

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

// lintian at its default level: not one error or warning. Its notes (I:)
// tell whether the binary has the hardening of Debian's packages: the
// fortified C library calls, stack protection and relocations read-only
// after loading, at once.
void TestDesktop::lintianFindsNothing()
{
    QVERIFY2(m_package.problem.isEmpty(), qPrintable(m_package.problem));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty(), "lintian is not installed");
    const TRun lintian = Run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                                         QStringLiteral("--display-info"), m_package.deb});
    const QStringList tags = LinesStartingWith(lintian.out, {QStringLiteral("E: "), QStringLiteral("W: ")});
    QVERIFY2(lintian.Ok() && tags.isEmpty(), qPrintable(lintian.Describe(QStringLiteral("lintian"))));
    const QStringList unhardened =
        LinesStartingWith(lintian.out, {QStringLiteral("I: ")}).filter(QStringLiteral(": hardening-"));
    QVERIFY2(unhardened.isEmpty(), qPrintable(unhardened.join(u'\n')));
}

// A second build of the program from the same sources, in a folder of
// another name and at another time, gives the same package to the byte.
void TestDesktop::packageReproducible()
{
    QVERIFY2(m_package.problem.isEmpty(), qPrintable(m_package.problem));
    // UBSan keeps each source file's path in the program for its reports,
    // whatever the prefix maps say: a sanitizer build is never a package.
    if (QByteArray(QUARROW_CXX_FLAGS).contains("-fsanitize"))
        QSKIP("a build with sanitizers keeps its source paths");
    QTemporaryDir second;
    QVERIFY(second.isValid());
    const QString build = second.filePath(QStringLiteral("elsewhere"));
    const TRun configure = Run(
        QStringLiteral(QUARROW_CMAKE),
        {QStringLiteral("-S"), QStringLiteral(QUARROW_SOURCE_DIR), QStringLiteral("-B"), build, QStringLiteral("-G"),
         QStringLiteral(QUARROW_GENERATOR), QStringLiteral("-DBUILD_TESTING=OFF"),
         QStringLiteral("-DCMAKE_BUILD_TYPE=" QUARROW_BUILD_TYPE), QStringLiteral("-DCMAKE_CXX_COMPILER=" QUARROW_CXX),
         QStringLiteral("-DCMAKE_CXX_FLAGS=" QUARROW_CXX_FLAGS),
         QStringLiteral("-DCMAKE_EXE_LINKER_FLAGS=" QUARROW_EXE_LINKER_FLAGS)});
    QVERIFY2(configure.Ok(), qPrintable(configure.Describe(QStringLiteral("cmake"))));
    // At the lowest priority: the suite's end-to-end tests run beside it,
    // and a build that takes every core makes their windows late.
    const TRun make = Run(QStringLiteral("nice"), {QStringLiteral("-n"), QStringLiteral("19"),
                                                   QStringLiteral(QUARROW_CMAKE), QStringLiteral("--build"), build});
    QVERIFY2(make.Ok(), qPrintable(make.Describe(QStringLiteral("cmake --build"))));
    const TPackage again = BuildPackage(build, second.filePath(QStringLiteral("out")), PackageEpoch);
    QVERIFY2(again.problem.isEmpty(), qPrintable(again.problem));

    const QByteArray first = Sha256(m_package.deb);
    QVERIFY(!first.isEmpty());
    if (first == Sha256(again.deb))
        return;
    // where they part: the listing (names, modes, times) or the contents
    const TRun listing =
        Run(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral("diff <(dpkg-deb -c \"$1\") <(dpkg-deb -c \"$2\"); "
                                                    "diff <(dpkg-deb -I \"$1\" md5sums) <(dpkg-deb -I \"$2\" md5sums)"),
                                     QStringLiteral("bash"), m_package.deb, again.deb});
    QFAIL(qPrintable(QStringLiteral("the two packages differ\n") + QString::fromUtf8(listing.out + listing.err)));
}

// apt installs the package on this machine and removes it again, each
// without a warning, and leaves nothing of it behind. A machine that has
// the game installed already keeps it: the case does not run there.
void TestDesktop::aptInstallsAndRemoves()
{
    QVERIFY2(m_package.problem.isEmpty(), qPrintable(m_package.problem));
    if (!RunsAsRootHere())
        return;
    const TRun state = Run(QStringLiteral("dpkg-query"),
                           {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("quarrow")});
    if (state.Ok() && !QString::fromLatin1(state.out).endsWith(QLatin1String(" not-installed")))
        QSKIP(qPrintable(QStringLiteral("quarrow is installed on this machine (") + QString::fromLatin1(state.out) +
                         QStringLiteral("); the case would replace it")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    const QStringList apt{QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=600"), QStringLiteral("-y")};
    // what the install would bring: the game alone on a machine set up by
    // scripts/install-deps --test, which has every library it uses
    const TRun plan = Run(QStringLiteral("apt-get"),
                          apt + QStringList{QStringLiteral("-s"), QStringLiteral("install"), m_package.deb}, env);
    QVERIFY2(plan.Ok(), qPrintable(plan.Describe(QStringLiteral("apt-get -s install"))));
    const QStringList brought = LinesStartingWith(plan.out, {QStringLiteral("Inst ")});
    QVERIFY2(brought.size() == 1 && brought.first().startsWith(QLatin1String("Inst quarrow ")),
             qPrintable(plan.Describe(QStringLiteral("apt-get -s install"))));

    const QStringList problems{QStringLiteral("W: "), QStringLiteral("E: "), QStringLiteral("N: ")};
    const TRun install =
        Run(QStringLiteral("apt-get"), apt + QStringList{QStringLiteral("install"), m_package.deb}, env);
    // the game where a player's PATH finds it, before anything can stop the
    // case: it is removed whatever happened, and the machine left as it was
    const TRun version = Run(QStringLiteral("/usr/games/quarrow"), {QStringLiteral("--version")});
    const TRun remove =
        Run(QStringLiteral("apt-get"), apt + QStringList{QStringLiteral("remove"), QStringLiteral("quarrow")}, env);
    QVERIFY2(install.Ok() && LinesStartingWith(install.err, problems).isEmpty(),
             qPrintable(install.Describe(QStringLiteral("apt-get install"))));
    QVERIFY2(remove.Ok() && LinesStartingWith(remove.err, problems).isEmpty(),
             qPrintable(remove.Describe(QStringLiteral("apt-get remove"))));
    QVERIFY2(install.out.contains("Setting up quarrow (1.0)"),
             qPrintable(install.Describe(QStringLiteral("apt-get install"))));
    QVERIFY2(version.Ok() && version.out.contains(" 1.0"),
             qPrintable(version.Describe(QStringLiteral("quarrow --version"))));

    const TRun after = Run(QStringLiteral("dpkg-query"),
                           {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("quarrow")});
    QVERIFY2(!after.Ok() || QString::fromLatin1(after.out).endsWith(QLatin1String(" not-installed")),
             qPrintable(after.Describe(QStringLiteral("dpkg-query"))));
    for (const QString& file : InstalledFiles())
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/usr/") + file), qPrintable(file));
}

// Each case runs this program again, as a child that answers
// SoundSettings().eventSounds under GSettings of its own: GIO reads where schemas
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
        const QString compiled = CompileSoundSchema(schemas, schemaDefault);
        QVERIFY2(compiled.isEmpty(), qPrintable(compiled));
    }

    const QProcessEnvironment env = OwnSoundSettings(schemas, dir.path());
    QStringList args{QString::fromLatin1(PrintEventSounds)};
    if (!stored.isEmpty())
        args << stored;
    const TRun child = Run(QCoreApplication::applicationFilePath(), args, env);
    QVERIFY2(child.Ok(), qPrintable(child.Describe(QStringLiteral("child"))));
    QCOMPARE(QString::fromLatin1(child.out.trimmed()), expected);
}

void TestDesktop::beepPlaysTheUsersTheme_data()
{
    QTest::addColumn<bool>("schema");    // GNOME's sound schema installed
    QTest::addColumn<QString>("stored"); // the user's theme; empty: the default stays
    QTest::addColumn<QString>("played"); // the theme whose sound plays
    QTest::newRow("the user's theme") << true << QStringLiteral("quarrow-test") << QStringLiteral("quarrow-test");
    QTest::newRow("the default theme") << true << QString() << QStringLiteral("freedesktop");
    QTest::newRow("no schema") << false << QString() << QStringLiteral("freedesktop");
}

// A beep in a child under sound settings of its own, on a sound server of the
// test's, with two themes that each have their own sound.
void TestDesktop::beepPlaysTheUsersTheme()
{
    QFETCH(bool, schema);
    QFETCH(QString, stored);
    QFETCH(QString, played);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString schemas = dir.filePath(QStringLiteral("schemas"));
    QVERIFY(QDir().mkpath(schemas));
    if (schema) {
        const QString compiled = CompileSoundSchema(schemas, QStringLiteral("true"));
        QVERIFY2(compiled.isEmpty(), qPrintable(compiled));
    }
    QMap<QString, QString> sounds;
    for (const QString& theme : {QStringLiteral("freedesktop"), QStringLiteral("quarrow-test")}) {
        sounds[theme] = MakeSoundTheme(dir.path(), theme);
        QVERIFY2(!sounds[theme].isEmpty(), qPrintable(theme));
    }
    TSoundServer sound;
    const QString started = sound.Start();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    QProcessEnvironment env = OwnSoundSettings(schemas, dir.path());
    env.insert(QStringLiteral("PULSE_SERVER"), sound.Address());
    env.insert(QStringLiteral("CANBERRA_DRIVER"), QStringLiteral("pulse"));
    TChildProcess child(env);
    QStringList args{QString::fromLatin1(BeepInTheme)};
    if (!stored.isEmpty())
        args << stored;
    child.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(child.waitForStarted(ToolTimeoutMs));

    QStringList files;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     files = sound.FilesPlaying().value_or(QStringList());
                     return !files.isEmpty();
                 },
                 ToolTimeoutMs),
             "no sound played");
    QCOMPARE(files, QStringList{sounds[played]});
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(ToolTimeoutMs));
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], BeepInTheme) == 0)
        return BeepInStoredTheme(argc >= 3 ? argv[2] : nullptr);
    if (argc >= 2 && std::strcmp(argv[1], PrintEventSounds) == 0)
        return PrintEventSoundsEnabled(argc >= 3 ? argv[2] : nullptr);
    QCoreApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
