/*
 * Runs the ini reader and writer TIniFile, and the path chosen by DefaultProfilePath, against real
 * files, folders, links and environment variables. A typical case puts exact bytes into a fresh
 * temporary folder, reads or writes through one TIniFile object, and then checks the bytes on disk
 * or reads them back through a second object. Writes change the object alone until UpdateFile
 * carries them to disk, so write cases end with that call or expect it to throw EIniFileException.
 * The helpers at the top build the fixtures, and the small guard classes change process-wide state
 * (working folder, environment, effective user) and put it back when their scope ends. Cases that
 * need a second account or an unknown user run their checks only as root.
 */
#include "profile/IniFile.h"
#include "profile/ProfilePath.h"
#include "testkit/FileBytes.h"
#include "testkit/SecondAccount.h"
#include "testkit/WriteFaultCase.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <dirent.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// NoName and NoScore are the defaults handed to reads. No fixture holds either value, so getting
// one back proves that the key was not read. A new fixture must keep clear of both.
const QString Section = QStringLiteral("High Scores");
const QString NoName = QStringLiteral("(none)");
constexpr std::int32_t NoScore = 31337;

// The file's lines without the blank ones, so layout details of the writer
// do not matter but every line's text and order does.
QStringList NonBlankLines(const QByteArray& bytes)
{
    // Splits at LF alone, so a CR stays in its line and a file with bare CR breaks comes out as
    // one line; callers remove or rule out CR first. Blank lines are dropped, but the lines kept
    // are not trimmed, which is why "  ; second" can be checked with its leading blanks.
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            lines.append(QString::fromUtf8(line));
        }
    }
    return lines;
}

// A byte string that may hold NUL bytes.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N])
{
    // N counts the NUL that ends the literal, so one byte is taken off: "a\0b" gives N = 4 and
    // three bytes. Building a QByteArray from a plain char pointer would stop at the first NUL and
    // lose the rest.
    return QByteArray(text, N - 1);
}

// The score goes in as raw bytes, unchecked, so a case can put malformed numbers, stray blanks or
// non-ASCII bytes where the number belongs.
QByteArray ScoreFile(const QByteArray& scoreText)
{
    return "[High Scores]\nName=Ann\nScore=" + scoreText + "\n";
}

// Fills the object with the five values of a record and leaves UpdateFile to the caller. The order
// of the calls matters: keys the file lacks are added in this order, and the expected line lists
// rely on it. A file with Name alone gains Score, Rubbish Level, Falling Speed and Reached Level,
// in that order.
void WriteRecord(TIniFile& ini, const QString& name)
{
    ini.WriteString(Section, "Name", name);
    ini.WriteInteger(Section, "Score", 1234);
    ini.WriteInteger(Section, "Rubbish Level", 3);
    ini.WriteInteger(Section, "Falling Speed", 5);
    ini.WriteInteger(Section, "Reached Level", 10);
}

// A folder's entries by their bytes, sorted; QDir would show a name that is
// not UTF-8 as another one.
QList<QByteArray> RawEntries(const QByteArray& folder)
{
    // A folder that cannot be opened gives an empty list, just as an empty one does, so a caller
    // that needs the folder to exist has to check that separately.
    QList<QByteArray> names;
    if (DIR* listing = opendir(folder.constData())) {
        while (const dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(QByteArray(entry->d_name));
        closedir(listing);
    }
    // readdir promises no order, so without sorting two listings of the same folder could differ.
    std::sort(names.begin(), names.end());
    return names;
}

// What makes a profile someone else's to change, or the user's alone.
enum class TUntrusted {
    // Each value spoils one thing in an otherwise acceptable profile, so a refusal can be put down
    // to that one property. The Ancestor values spoil the folder above the profile's own folder
    // and leave the inner folder and the file alone.
    FolderWritableByOthers,
    FolderWritableByGroup,
    // A sticky bit stops others from removing or renaming entries they do not own, but they can
    // still create new ones, so the profile's own folder is expected to be refused in spite of it.
    StickyFolderWritableByOthers,
    FileWritableByOthers,
    FileWritableByGroup,
    FolderOfNeighbour,
    FileOfNeighbour,
    LinkOfNeighbour, // to a file of the user's
    AncestorOfNeighbour,
    AncestorWritableByOthers,
};

// True for the kinds built with chown or lchown to another user, which an ordinary user may not
// do. The remaining kinds need just chmod on files the caller owns.
bool NeedsRoot(TUntrusted kind)
{
    return kind == TUntrusted::FolderOfNeighbour || kind == TUntrusted::FileOfNeighbour ||
           kind == TUntrusted::LinkOfNeighbour || kind == TUntrusted::AncestorOfNeighbour;
}

// Sets up `kind` for the profile quarrow/quarrow.ini under `top`, whose file
// holds `bytes` (the user's own file for a link); empty on success.
QString MakeUntrusted(TUntrusted kind, const QString& top, const QString& own, const QByteArray& bytes)
{
    // The layout is top/above/quarrow/quarrow.ini, two folders deep, so that the ancestor and the
    // profile's folder can be spoiled independently. Paths are kept as encoded bytes because
    // chmod, chown and symlink take those.
    const QByteArray ancestor = QFile::encodeName(top + "/above");
    const QByteArray folder = ancestor + "/quarrow";
    const QByteArray file = folder + "/quarrow.ini";
    const QByteArray ownFile = QFile::encodeName(own + "/own.ini");
    if (!QDir().mkpath(QFile::decodeName(folder)) || !WriteBytes(QFile::decodeName(file), bytes) ||
        chmod(file.constData(), 0600) != 0)
        return QStringLiteral("no profile");
    // The system call is evaluated as the argument, before the lambda body runs, so errno still
    // belongs to the call that failed when strerror reads it.
    const auto done = [](bool ok) { return ok ? QString() : QString::fromLocal8Bit(strerror(errno)); };
    switch (kind) {
    // The modes set one offending bit at a time: 0707 gives write access to others and nothing to
    // the group, 0770 the reverse. The file modes 0606 and 0620 follow the same split.
    case TUntrusted::FolderWritableByOthers: return done(chmod(folder.constData(), 0707) == 0);
    case TUntrusted::FolderWritableByGroup: return done(chmod(folder.constData(), 0770) == 0);
    case TUntrusted::StickyFolderWritableByOthers: return done(chmod(folder.constData(), 01777) == 0);
    case TUntrusted::FileWritableByOthers: return done(chmod(file.constData(), 0606) == 0);
    case TUntrusted::FileWritableByGroup: return done(chmod(file.constData(), 0620) == 0);
    case TUntrusted::FolderOfNeighbour: return done(chown(folder.constData(), NeighbourId, NeighbourId) == 0);
    case TUntrusted::FileOfNeighbour: return done(chown(file.constData(), NeighbourId, NeighbourId) == 0);
    // The file written above has to be unlinked first, because symlink fails on a name that
    // exists. lchown then changes the owner of the link itself; chown would follow it and give
    // away the user's own file, which is a different case.
    case TUntrusted::LinkOfNeighbour:
        return done(WriteBytes(QFile::decodeName(ownFile), bytes) && unlink(file.constData()) == 0 &&
                    symlink(ownFile.constData(), file.constData()) == 0 &&
                    lchown(file.constData(), NeighbourId, NeighbourId) == 0);
    case TUntrusted::AncestorOfNeighbour: return done(chown(ancestor.constData(), NeighbourId, NeighbourId) == 0);
    // Mode 0757 has no sticky bit, so others could rename or replace the quarrow folder inside
    // even though that folder's own mode is in order.
    case TUntrusted::AncestorWritableByOthers: return done(chmod(ancestor.constData(), 0757) == 0);
    }
    // Reached for a number outside the enum. The switch has no default branch, which lets the
    // compiler warn when a new kind is added without a case here.
    return QStringLiteral("unknown case");
}

// What stands in the profile's place instead of a file that can be read.
enum class TNotAFile {
    // The first four kinds are not regular files, and opening or reading some of them carelessly
    // would wait or never end. RelativeName differs: its content is a good record, so if it reads
    // as unreadable the reason can only be its name.
    Fifo,
    FifoLink, // a symbolic link to a FIFO
    Socket,
    Device,       // a character device that never ends, like /dev/zero
    RelativeName, // a file with a record, named relative to the working folder
};

// Puts `kind` at `path`; empty when done, else why not.
QString MakeNotAFile(TNotAFile kind, const QString& path)
{
    // The returned text becomes a skip message in the calling test, so a kind that cannot be made
    // on this machine is skipped and not counted as a failure.
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case TNotAFile::Fifo: return mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    case TNotAFile::FifoLink:
        // The FIFO is placed beside the link, under the same name with ".fifo" added, so this kind
        // leaves two entries in the folder. The test lists the folder after this call and
        // therefore expects both.
        if (mkfifo((name + ".fifo").constData(), 0600) != 0)
            return QStringLiteral("mkfifo failed");
        return symlink((name + ".fifo").constData(), name.constData()) == 0 ? QString()
                                                                            : QStringLiteral("symlink failed");
    case TNotAFile::Socket: {
        // Zeroing the address supplies the NUL after the copied path. That is why a name as long
        // as sun_path is refused below: with the 108 bytes Linux has there, 107 are usable.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return QStringLiteral("path too long for a socket");
        std::copy(name.begin(), name.end(), address.sun_path);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // bind creates the socket's entry in the file system, and that entry stays after the
        // descriptor is closed. No listen is needed, since the case is about the entry and not
        // about a connection.
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        return bound ? QString() : QStringLiteral("bind failed");
    }
    case TNotAFile::Device:
        // A node of the test's own, which a faulty write could replace
        // without harm; without the right to make one, the system's, which
        // such a write could not replace without root.
        if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0)
            return {};
        // Root can land here, for instance in a container that withholds device nodes. It must not
        // go on to the link below, because a faulty write by root could then reach the system's
        // device.
        if (geteuid() == 0)
            return QStringLiteral("root without the right to make a device node");
        return symlink("/dev/zero", name.constData()) == 0 ? QString() : QStringLiteral("symlink failed");
    // The path is relative and starts with a folder literally named "~", which is created under
    // the current working folder. The caller must have moved into its temporary folder first, or
    // the tree would appear wherever the tests were started.
    case TNotAFile::RelativeName:
        return QDir().mkpath(QFileInfo(path).path()) && WriteBytes(path, ScoreFile("8")) ? QString()
                                                                                         : QStringLiteral("no file");
    }
    return {};
}

// The kind of what a path names and of what it leads to.
std::pair<mode_t, mode_t> Kinds(const QString& path)
{
    // Both structures start zeroed, so a failed lstat or stat leaves kind 0 and two failures
    // compare equal. A plain FIFO gives the FIFO kind twice; a link to one gives the link kind
    // first and the FIFO kind second, so replacing the link by an ordinary file would change the
    // pair.
    struct stat own{};
    struct stat target{};
    const QByteArray name = QFile::encodeName(path);
    lstat(name.constData(), &own);
    stat(name.constData(), &target);
    return {own.st_mode & S_IFMT, target.st_mode & S_IFMT};
}

// The process's working folder, changed for one test.
class TWorkingFolder {
public:
    // The old folder is saved in the initialiser list, before the body changes it. Declare the
    // guard after the QTemporaryDir it enters: locals are destroyed in reverse order, so the
    // process leaves the folder before it is removed.
    explicit TWorkingFolder(const QString& path) : m_saved(QDir::currentPath()) { QDir::setCurrent(path); }
    ~TWorkingFolder() { QDir::setCurrent(m_saved); }
    // A copy would put the folder back a second time, at a moment nobody chose, so copying is
    // ruled out. The other guards here do the same.
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

private:
    QString m_saved;
};

// One environment variable set or unset for one test, and put back after it.
class TVariable {
public:
    // Saves the old value and then sets the new one, encoded as a file name. The text of Unset
    // removes the variable, while an empty string sets it to empty, two cases DefaultProfilePath
    // is tested with separately.
    TVariable(const char* name, const QString& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        if (value == Unset)
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    // Takes the bytes as they are, for values that are not valid UTF-8 and would not survive a
    // trip through QString. This overload cannot remove a variable: an empty array sets it to an
    // empty value.
    TVariable(const char* name, const QByteArray& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        qputenv(name, value);
    }
    ~TVariable()
    {
        // An engaged optional means the variable existed before, even if it was empty. A plain
        // QByteArray could not tell that from a variable that was not set, and the wrong one of
        // the two would be restored.
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    TVariable(const TVariable&) = delete;
    TVariable& operator=(const TVariable&) = delete;

    // Compared by content, so the literal text "(unset)" cannot be given to a variable through the
    // QString constructor.
    static inline const QString Unset = QStringLiteral("(unset)");

private:
    // Just the pointer is kept and the destructor uses it again, so the name must outlive the
    // object. String literals do.
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

// The euid as another user that the password database does not know, for
// as long as it lives; only root can.
class TUnknownUser {
public:
    TUnknownUser()
    {
        // Tries the ids 4242 to 4999 and stops at the first one that has no password entry and can
        // be taken on. seteuid comes second in the condition so that a known user is not
        // impersonated, and the loop has to end on success because the process has then given up
        // the right to switch again. Without root each attempt fails and Active stays false.
        for (uid_t uid = 4242; uid < 5000 && !m_active; ++uid)
            m_active = getpwuid(uid) == nullptr && seteuid(uid) == 0;
    }
    ~TUnknownUser()
    {
        // Only the effective id was changed, so the process may still return to 0. If that fails
        // the run is aborted, since the tests that follow would otherwise work as the wrong user.
        if (m_active && seteuid(0) != 0)
            qFatal("cannot become root again");
    }
    TUnknownUser(const TUnknownUser&) = delete;
    TUnknownUser& operator=(const TUnknownUser&) = delete;
    bool Active() const { return m_active; }

private:
    bool m_active{false};
};

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot once per row of the
// slot of the same name ending in _data. The cases do not depend on that order: those that touch
// files build their own temporary folder for each row, so no row sees what another left behind.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void readsFileAtFirstRead();
    void missingReadsAsDefault_data();
    void missingReadsAsDefault();
    void readsString_data();
    void readsString();
    void readsInteger_data();
    void readsInteger();
    void readsEveryKeyInAnyOrder_data();
    void readsEveryKeyInAnyOrder();
    void readsCodePageText_data();
    void readsCodePageText();
    void readsStringCutToMaxLength_data();
    void readsStringCutToMaxLength();
    void hostileFileReadsSafely_data();
    void hostileFileReadsSafely();
    void writeKeepsEverythingElse_data();
    void writeKeepsEverythingElse();
    void newLinesEndAsTheFileDoes_data();
    void newLinesEndAsTheFileDoes();
    void largeFileIsReadInPartAndNeverWrittenOver_data();
    void largeFileIsReadInPartAndNeverWrittenOver();
    void firstWriteCreatesDirectory();
    void integerRoundTrip_data();
    void integerRoundTrip();
    void nameRoundTrip_data();
    void nameRoundTrip();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void notAFileReadsAsUnreadable_data();
    void notAFileReadsAsUnreadable();
    void profilePathFollowsTheEnvironment_data();
    void profilePathFollowsTheEnvironment();
    void folderNotNamedInUtf8KeepsNoRecord_data();
    void folderNotNamedInUtf8KeepsNoRecord();
    void untrustedProfileIsNeitherReadNorWritten_data();
    void untrustedProfileIsNeitherReadNorWritten();
    void swapAfterReadingIsNotWrittenThrough();
    void ownLinkIsWrittenThrough();
};

void TestIniFile::readsFileAtFirstRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("later");
    // The object is made while neither the folder nor the file exists, and both are created before
    // the first read. Finding Ann and 8 shows that construction does not already settle what the
    // file holds; the check on the next line shows that it creates nothing either.
    TIniFile ini(folder + "/quarrow.ini");
    QVERIFY(!QFileInfo::exists(folder));

    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteBytes(folder + "/quarrow.ini", ScoreFile("8")));
    QCOMPARE(ini.ReadString(Section, "Name", NoName), QString("Ann"));
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), 8);
}

// Each row leaves Name and Score without a usable value in the section [High Scores]. The keys may
// stand in another section, before the first header, without an equals sign or behind a comment
// character, and none of those counts.
void TestIniFile::missingReadsAsDefault_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("no file") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("other section only") << true << QByteArray("[Options]\nName=Ann\nScore=5\n");
    QTest::newRow("section without the keys") << true << QByteArray("[High Scores]\nOther=1\n");
    QTest::newRow("keys before any section") << true << QByteArray("Name=Ann\nScore=5\n[High Scores]\n");
    QTest::newRow("keys without equals sign") << true << QByteArray("[High Scores]\nName\nScore\n");
    QTest::newRow("commented-out keys") << true << QByteArray("[High Scores]\n;Name=Ann\n# Score=5\n");
    // A header that lacks its closing bracket opens no section, so the keys below it belong to
    // none that could be asked for.
    QTest::newRow("unclosed section header") << true << QByteArray("[High Scores\nName=Ann\nScore=5\n");
}

void TestIniFile::missingReadsAsDefault()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    if (exists) {
        QVERIFY(WriteBytes(path, content));
    }
    TIniFile ini(path);
    QCOMPARE(ini.ReadString(Section, "Name", NoName), NoName);
    // The default here is -3 and not NoScore, so the case also shows that a read hands back
    // whatever default the caller gave, negative ones included.
    QCOMPARE(ini.ReadInteger(Section, "Score", -3), -3);
}

void TestIniFile::readsString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[High Scores]\nName=Ann\n") << "Name"
                           << "Ann";
    // Section and key names match without regard to case, whichever side the difference is on: in
    // the file here, in the name asked for in the next row.
    QTest::newRow("names in the file differ in case") << QByteArray("[hIGH sCORES]\nnAmE=Ann\n") << "Name"
                                                      << "Ann";
    QTest::newRow("name asked for differs in case") << QByteArray("[High Scores]\nName=Ann\n") << "NAME"
                                                    << "Ann";
    QTest::newRow("CRLF") << QByteArray("[High Scores]\r\nName=Ann\r\nScore=5\r\n") << "Name"
                          << "Ann";
    QTest::newRow("CRLF, no final line break") << QByteArray("[High Scores]\r\nScore=5\r\nName=Ann") << "Name"
                                               << "Ann";
    // A lone CR counts as a line break. If it did not, the whole file would be a single line and
    // Name would not be found.
    QTest::newRow("CR only") << QByteArray("[High Scores]\rName=Ann\rScore=5\r") << "Name"
                             << "Ann";
    // The mark has to be skipped before the first header is recognised, otherwise the line would
    // not begin with a bracket and the section would be missed.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[High Scores]\nName=Ann\n") << "Name"
                                     << "Ann";
    QTest::newRow("byte-order mark, CRLF, UTF-8 value")
        << QByteArray("\xEF\xBB\xBF[High Scores]\r\nName=Zo\xC3\xAB\r\n") << "Name" << QString::fromUtf8("Zoë");
    // Of several equal keys the first one counts. The next two rows extend this to keys that
    // differ in case and to a section that appears again later.
    QTest::newRow("duplicate key: first wins")
        << QByteArray("[High Scores]\nName=First\nScore=1\nName=Second\n") << "Name"
        << "First";
    QTest::newRow("duplicate key in other case: first wins")
        << QByteArray("[High Scores]\nNAME=First\nname=Second\n") << "Name"
        << "First";
    QTest::newRow("duplicate section: first wins")
        << QByteArray("[High Scores]\nName=First\n[Other]\nName=x\n[high scores]\nName=Second\n") << "Name"
        << "First";
    QTest::newRow("empty value") << QByteArray("[High Scores]\nName=\nScore=5\n") << "Name"
                                 << "";
    // A value made of blanks is trimmed to an empty string, and an empty value is still a value:
    // the default is for missing keys.
    QTest::newRow("value of blanks") << QByteArray("[High Scores]\nName= \t  \n") << "Name"
                                     << "";
    QTest::newRow("blanks around key and value") << QByteArray("[High Scores]\n  Name \t=  \tAnn Lee \t \n") << "Name"
                                                 << "Ann Lee";
    QTest::newRow("blanks inside section header") << QByteArray("[  High Scores ]\nName=Ann\n") << "Name"
                                                  << "Ann";
    // A semicolon starts a comment at the beginning of a line and is ordinary text inside a value.
    // In the same way, just the first equals sign of a line separates key from value.
    QTest::newRow("semicolon after value is text") << QByteArray("[High Scores]\nName=Ann ; not a comment\n") << "Name"
                                                   << "Ann ; not a comment";
    QTest::newRow("second equals sign is text") << QByteArray("[High Scores]\nName=a=b\n") << "Name"
                                                << "a=b";
    QTest::newRow("key with a space") << QByteArray("[High Scores]\nRubbish Level=4\n") << "rubbish level"
                                      << "4";

    // Puts Key0 to Key99 before the key wanted, followed by a second Name, so the search has to
    // get past many entries and still stop at the first match.
    QByteArray manyKeys("[High Scores]\n");
    for (int i = 0; i < 100; ++i) {
        manyKeys += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    }
    QTest::newRow("after a hundred other keys") << manyKeys + "Name=Ann\nName=Bob\n"
                                                << "Name"
                                                << "Ann";
    QTest::newRow("long value, read whole") << "[High Scores]\nName=" + QByteArray(5000, 'w') + "\n"
                                            << "Name" << QString(5000, 'w');
    // Only the file's own start holds byte-order marks; inside a value it is
    // a character like any other, and the blanks after it are no longer in front.
    QTest::newRow("byte-order mark at the start of a value")
        << QByteArray("\xEF\xBB\xBF[High Scores]\r\nName=\xEF\xBB\xBF          e=2\r\n") << "Name"
        << QChar(0xFEFF) + QStringLiteral("          e=2");
    // A header's name may begin on the line after the bracket. The row after the next shows the
    // other side of that: a lone bracket swallows "Name=Bob" as its name, and the section that
    // follows is a repeat, so Ann from the first one wins.
    QTest::newRow("section header on two lines") << QByteArray("[\n  High Scores]\nName=Ann\n") << "Name"
                                                 << "Ann";
    QTest::newRow("a lone bracket takes the next line for its name")
        << QByteArray("[High Scores]\nName=Ann\n[\nName=Bob\n[High Scores]\nName=Cy\n") << "Name"
        << "Ann";
}

void TestIniFile::readsString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, content));
    TIniFile ini(path);
    const QString value = ini.ReadString(Section, key, NoName);
    // QCOMPARE treats a null QString and an empty one as equal, so the promise that a present but
    // empty value is not null needs a check of its own.
    QVERIFY(!value.isNull());
    QCOMPARE(value, expected);
}

// The rows in the first group are complete numbers that fit 32 bits. Those in the second must give
// the default: text is neither clamped, nor wrapped, nor read up to its first bad character.
void TestIniFile::readsInteger_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::int32_t>("expected");

    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("blanks around") << QByteArray(" \t42 \t") << 42;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("minus") << QByteArray("-7") << -7;
    QTest::newRow("plus") << QByteArray("+5") << 5;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("hex") << QByteArray("0x1F") << 31;
    QTest::newRow("hex, other case") << QByteArray("0X1f") << 31;
    // The sign stands before the prefix and applies to the hex value, so -0x10 is -16. A sign
    // after the prefix is refused further down.
    QTest::newRow("negative hex") << QByteArray("-0x10") << -16;
    QTest::newRow("positive hex") << QByteArray("+0x10") << 16;
    QTest::newRow("largest") << QByteArray("2147483647") << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("smallest") << QByteArray("-2147483648") << std::numeric_limits<std::int32_t>::min();
    QTest::newRow("largest hex") << QByteArray("0x7FFFFFFF") << std::numeric_limits<std::int32_t>::max();
    // The magnitude 0x80000000 is 2147483648, one more than the largest positive value, so it is
    // valid with the minus sign and out of range without it. The row "hex above largest" is that
    // second half: the digits are not taken as a bit pattern.
    QTest::newRow("smallest hex") << QByteArray("-0x80000000") << std::numeric_limits<std::int32_t>::min();
    // There are more hex digits here than the 16 a 64-bit number can hold, yet the value is 1. The
    // size of the number decides about its range, not the count of its digits.
    QTest::newRow("hex with many leading zeros") << QByteArray("0x000000000000000000001") << 1;
    // 63 zeros and a 7 make 64 characters, which is still accepted. The last row has one zero more
    // and is refused although its value is also 7, so the two rows fix the length limit from both
    // sides.
    QTest::newRow("64 characters") << QByteArray(63, '0') + "7" << 7;

    QTest::newRow("one above largest") << QByteArray("2147483648") << NoScore;
    QTest::newRow("one below smallest") << QByteArray("-2147483649") << NoScore;
    QTest::newRow("hex above largest") << QByteArray("0x80000000") << NoScore;
    // 4294967338 is 2^32 + 42, so cutting it to 32 bits would yield a believable 42. The next row
    // exceeds even the largest unsigned 64-bit number, 18446744073709551615, and would wrap an
    // accumulator that is checked only at the end.
    QTest::newRow("wraps to a small 32-bit value") << QByteArray("4294967338") << NoScore;
    QTest::newRow("wraps a 64-bit accumulator") << QByteArray("99999999999999999999999") << NoScore;
    QTest::newRow("trailing letters") << QByteArray("12abc") << NoScore;
    QTest::newRow("fraction") << QByteArray("1.5") << NoScore;
    QTest::newRow("exponent") << QByteArray("1e3") << NoScore;
    // Here ReadInteger parts from ReadString: an empty value is no number and gives the default,
    // while as a string it reads as empty.
    QTest::newRow("empty") << QByteArray("") << NoScore;
    QTest::newRow("blanks only") << QByteArray("   ") << NoScore;
    QTest::newRow("sign only") << QByteArray("-") << NoScore;
    QTest::newRow("two signs") << QByteArray("--5") << NoScore;
    QTest::newRow("blank after sign") << QByteArray("- 5") << NoScore;
    QTest::newRow("inner blank") << QByteArray("4 2") << NoScore;
    QTest::newRow("hex prefix only") << QByteArray("0x") << NoScore;
    QTest::newRow("sign after hex prefix") << QByteArray("0x-5") << NoScore;
    QTest::newRow("not a hex digit") << QByteArray("0x1G") << NoScore;
    QTest::newRow("hex digits without prefix") << QByteArray("1F") << NoScore;
    // The two bytes are UTF-8 for U+0663, a digit three in Arabic-Indic script. Only ASCII digits
    // make a number, although Unicode classes this character as a digit as well.
    QTest::newRow("non-ASCII digit") << QByteArray("\xD9\xA3") << NoScore;
    QTest::newRow("65 characters") << QByteArray(64, '0') + "7" << NoScore;
}

void TestIniFile::readsInteger()
{
    QFETCH(QByteArray, text);
    QFETCH(std::int32_t, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, ScoreFile(text)));
    TIniFile ini(path);
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), expected);
}

void TestIniFile::readsEveryKeyInAnyOrder_data()
{
    QTest::addColumn<QByteArray>("content");
    // Score, Rubbish Level, Falling Speed, Reached Level; NoScore: missing.
    QTest::addColumn<QList<int>>("expected");

    // 18008 bytes of a section that has its own Score=9. It pushes the wanted section far into the
    // file, and a 9 in a result would mean that a key was taken from the wrong section.
    const QByteArray others = QByteArray("[Other]\n") + QByteArray("Score=9\nKey=Value\n").repeated(1000);
    QTest::newRow("in one piece") << QByteArray(
                                         "[High Scores]\nScore=1\nRubbish Level=2\nFalling Speed=3\nReached Level=4\n")
                                  << QList<int>{1, 2, 3, 4};
    // Sections of the same name are read as one, the earlier appearance first. Score is 1 from the
    // first part and not 8 from the second, Rubbish Level is 2 because only the second part has
    // it, and the values under [Other] and [More] do not count.
    QTest::newRow("over two appearances of the section")
        << QByteArray(
               "[Other]\nScore=9\n[High Scores]\nScore=1\n[Other]\nRubbish Level=9\n[high scores]\n"
               "Rubbish Level=2\nScore=8\n[More]\nFalling Speed=9\n")
        << QList<int>{1, 2, NoScore, NoScore};
    QTest::newRow("between much else") << others + "[High Scores]\nFalling Speed=3\n" + others +
                                              "[High Scores]\nScore=1\n" + others
                                       << QList<int>{1, NoScore, 3, NoScore};
    // The unclosed header also ends the section before it. If its line were simply ignored,
    // Score=5 would be read as part of the [High Scores] section above.
    QTest::newRow("the keys under a header left open")
        << QByteArray("[High Scores]\nOther=1\n[High Scores\nScore=5\nReached Level=4\n")
        << QList<int>{NoScore, NoScore, NoScore, NoScore};
    QTest::newRow("a header on two lines, late in the file") << others + "[\n  High Scores]\nReached Level=4\n"
                                                             << QList<int>{NoScore, NoScore, NoScore, 4};
    QTest::newRow("no such section") << others << QList<int>{NoScore, NoScore, NoScore, NoScore};
}

// Whatever was asked for before, each key reads as it stands in the file.
void TestIniFile::readsEveryKeyInAnyOrder()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, content));
    const QStringList keys{"Score", "Rubbish Level", "Falling Speed", "Reached Level"};
    // Each direction gets a new object, so nothing remembered from the first round can help the
    // second. Values are stored by the key's position k and not by the order of asking, which lets
    // both rounds compare with the same list.
    for (const bool reversed : {false, true}) {
        TIniFile ini(path);
        QList<int> values(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const qsizetype k = reversed ? keys.size() - 1 - i : i;
            values[k] = ini.ReadInteger(Section, keys[k], NoScore);
        }
        QCOMPARE(values, expected);
    }
    // All four at once, as the record reads them, in either order.
    std::vector<TIniFile::TIntegerKey> together;
    for (const QString& key : keys)
        together.push_back({key, NoScore});
    QCOMPARE(TIniFile(path).ReadIntegers(Section, together),
             std::vector<std::int32_t>(expected.begin(), expected.end()));
    // ReadIntegers answers in the order of the request, not in that of the file, so turning the
    // keys round must turn the results round: {1, 2, 3, 4} becomes {4, 3, 2, 1}.
    std::ranges::reverse(together);
    QCOMPARE(TIniFile(path).ReadIntegers(Section, together),
             std::vector<std::int32_t>(expected.rbegin(), expected.rend()));
}

// A value that is valid UTF-8 as a whole is decoded as such, any other as Windows-1252, where each
// byte gives one character. Decoding therefore cannot fail, and no byte is lost or turned into a
// replacement character.
void TestIniFile::readsCodePageText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Windows-1252 name") << QByteArray("Jos\xE9 M\xFCller \x80") << QString::fromUtf8("José Müller €");
    QTest::newRow("Windows-1252 letters above 0x80")
        << QByteArray("\x8A\x8C\x8E\x9A\x9C\x9E\x9F\x83") << QString::fromUtf8("ŠŒŽšœžŸƒ");
    QTest::newRow("Windows-1252 punctuation")
        << QByteArray("\x82\x84\x85\x91\x92\x93\x94\x96\x97\x99") << QString::fromUtf8("‚„…‘’“”–—™");
    // Windows-1252 assigns nothing to these five bytes, so each becomes the control character of
    // the same number: 0x81 gives U+0081.
    QTest::newRow("bytes Windows-1252 leaves undefined")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
    QTest::newRow("Latin-1 range") << QByteArray("\xA0\xC0\xFF") << QString::fromUtf16(u"\u00A0\u00C0\u00FF");
    QTest::newRow("UTF-8 two bytes") << QByteArray("Zo\xC3\xAB") << QString::fromUtf8("Zoë");
    QTest::newRow("UTF-8 four bytes") << QByteArray("\xF0\x9F\x8E\xAE!") << QString::fromUtf8("🎮!");
    // 0xC3 announces a second byte that is not there, so the value is no UTF-8 and the byte reads
    // as Ã. A decoder that is lenient about cut, overlong or out-of-range sequences would fail
    // this row or one of the next three.
    QTest::newRow("UTF-8 cut short") << QByteArray("Zo\xC3") << QString::fromUtf8("ZoÃ");
    QTest::newRow("UTF-8 overlong form") << QByteArray("\xC0\xAF") << QString::fromUtf8("À¯");
    QTest::newRow("UTF-8 encoded surrogate") << QByteArray("\xED\xA0\x80") << QString::fromUtf8("í\u00A0€");
    QTest::newRow("UTF-8 beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString::fromUtf16(u"ô\u0090€€");
    // One bad byte decides for the whole value. C3 AB alone would be ë, but the single E9 later on
    // makes the value Windows-1252, so the pair reads as the two characters Ã and «.
    QTest::newRow("valid and invalid mixed") << QByteArray("Zo\xC3\xAB \xE9") << QString::fromUtf8("ZoÃ« é");
}

void TestIniFile::readsCodePageText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, "[High Scores]\r\nName=" + bytes + "\r\nScore=5\r\n"));
    TIniFile ini(path);
    QCOMPARE(ini.ReadString(Section, "Name", NoName), expected);
}

void TestIniFile::readsStringCutToMaxLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");

    // One character outside the basic plane: four bytes in UTF-8 and two units in a QString. The
    // limit given to ReadString counts QString units, so this character uses up two of them.
    const QByteArray game = QString::fromUtf8("🎮").toUtf8();
    QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, 'x') << 255 << QString(255, 'x');
    QTest::newRow("one too many") << QByteArray(256, 'y') << 255 << QString(255, 'y');
    QTest::newRow("exactly as many") << QByteArray(255, 'z') << 255 << QString(255, 'z');
    QTest::newRow("shorter") << QByteArray("Ann") << 255 << "Ann";
    QTest::newRow("none wanted") << QByteArray("Ann") << 0 << "";
    // The pair would fill units 255 and 256. Cutting between them would leave half a character, so
    // the whole pair goes and 254 units remain.
    QTest::newRow("surrogate pair across the cut") << QByteArray(254, 'a') + game + "z" << 255 << QString(254, 'a');
    // 127 pairs fill 254 units and the 255th would be half of the next pair, so the result is
    // again one short of the limit.
    QTest::newRow("surrogate pairs only") << game.repeated(200) << 255 << QString::fromUtf8("🎮").repeated(127);
    // The first 255 units are 253 letters, a blank and a tab. Blanks left at the end by the cut
    // are trimmed as well, which gives 253.
    QTest::newRow("blanks at the cut") << QByteArray(253, 'a') + " \tb" << 255 << QString(253, 'a');
    // Leading blanks go before the counting starts. If they were counted, 253 letters would remain
    // and not 255.
    QTest::newRow("blanks around, cut after the first")
        << "  " + QByteArray(300, 'c') + "  " << 255 << QString(255, 'c');
    QTest::newRow("UTF-8 letters") << QString::fromUtf8("é").toUtf8().repeated(300) << 255
                                   << QString::fromUtf8("é").repeated(255);
    // 1 + 2 x 600 bytes: the bytes read for 255 characters end inside a letter.
    QTest::newRow("UTF-8, read up to the middle of a letter")
        << "a" + QString::fromUtf8("é").toUtf8().repeated(600) << 255
        << QStringLiteral("a") + QString::fromUtf8("é").repeated(254);
    // The value stays Windows-1252 when cut. The row above needs the opposite care: a letter split
    // by the end of the bytes read must not make valid UTF-8 look like Windows-1252.
    QTest::newRow("Windows-1252 letters") << QByteArray(300, '\xE9') << 255 << QString::fromUtf8("é").repeated(255);
}

void TestIniFile::readsStringCutToMaxLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, "[High Scores]\nName=" + bytes + "\nScore=77\n"));
    TIniFile ini(path);
    const QString name = ini.ReadString(Section, "Name", NoName, maxLength);
    // The lengths are compared first, so a wrong cut fails with two plain numbers before the texts
    // are looked at.
    QCOMPARE(name.size(), expected.size());
    QCOMPARE(name, expected);
    // Score stands after the long value, so this shows that shortening a result does not upset
    // finding the lines behind it.
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), 77);
}

void TestIniFile::hostileFileReadsSafely_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<std::int32_t>("expectedScore");

    constexpr qsizetype TenMegabytes = 10 * 1024 * 1024;
    // The leading line break ends whatever junk a row puts in front, so that the header starts a
    // line of its own and must be found.
    const QByteArray record("\n[High Scores]\nName=Ann\nScore=77\n");

    QByteArray randomBytes(256 * 1024, '\0');
    // A fixed seed gives the same 256 KiB in each run, so a failure can be repeated. bounded(256)
    // yields 0 to 255, so NUL, line breaks and brackets can all occur.
    QRandomGenerator generator(20240611);
    for (char& byte : randomBytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    QTest::newRow("random bytes") << randomBytes + record << "Ann" << 77;

    QTest::newRow("10 MB value") << "[High Scores]\nName=" + QByteArray(TenMegabytes, 'x') + "\nScore=77\n"
                                 << QString(TenMegabytes, 'x') << 77;
    QTest::newRow("10 MB line without equals sign") << QByteArray(TenMegabytes, 'y') + record << "Ann" << 77;
    // With no closing bracket anywhere there is no section, so both reads give defaults. The row
    // also checks that such input is coped with at all: a parser that recursed or started over at
    // each bracket would not get through ten million of them.
    QTest::newRow("10 MB of brackets, no line break") << QByteArray(TenMegabytes, '[') << NoName << NoScore;
    QTest::newRow("10 MB of equals signs") << QByteArray(TenMegabytes, '=') + record << "Ann" << 77;
    QTest::newRow("10 MB of CR") << QByteArray(TenMegabytes, '\r') + record << "Ann" << 77;

    // A NUL ends the value, so the name is Ann and Bob is dropped. "Sc\0ore" is not the key Score
    // either, so the 5 is ignored and 77 is found on the next line.
    QTest::newRow("NUL bytes") << Bytes("[High Scores]\nName=Ann\0Bob\nSc\0ore=5\nScore=77\n\0\0") << "Ann" << 77;
    QTest::newRow("NUL before everything") << QByteArray(1, '\0') + record << "Ann" << 77;

    QTest::newRow("huge number") << "[High Scores]\nName=Ann\nScore=" + QByteArray(5000, '9') + "\n"
                                 << "Ann" << NoScore;
    QTest::newRow("huge negative hex number") << "[High Scores]\nName=Ann\nScore=-0x" + QByteArray(5000, 'F') + "\n"
                                              << "Ann" << NoScore;

    // The good record comes first, so the first-wins rule must give Ann and 77 whatever the 100000
    // repeats say. The number also shows up a search whose cost grows with the square of the
    // sections.
    QByteArray duplicates = record;
    for (int i = 0; i < 100000; ++i) {
        duplicates += "[High Scores]\nName=Bob\nScore=1\n";
    }
    QTest::newRow("100000 duplicate sections and keys") << duplicates << "Ann" << 77;

    // Malformed headers, bare equals signs and lone comment characters, then a header that is
    // never closed. Since that last header does not count, the Name and Score below it must not be
    // found.
    QTest::newRow("structure characters only")
        << QByteArray("[[[]]]\n===\n=\n[\n]\n;\n#\n[]\n=x\n[High Scores\nName=Nope\nScore=1\n") << NoName << NoScore;
}

void TestIniFile::hostileFileReadsSafely()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expectedName);
    QFETCH(std::int32_t, expectedScore);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, content));
    {
        TIniFile ini(path);
        QCOMPARE(ini.ReadString(Section, "Name", NoName), expectedName);
        QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), expectedScore);

        // Whatever the document made of the file must also survive being
        // written back.
        ini.WriteInteger(Section, "Score", 78);
        ini.UpdateFile();
    }
    // A new object has to get everything from the disk. Score is now 78 in each row, and the name
    // is what it was before the write: where the file had none, writing Score alone must not
    // create one.
    TIniFile reread(path);
    QCOMPARE(reread.ReadString(Section, "Name", NoName), expectedName);
    QCOMPARE(reread.ReadInteger(Section, "Score", NoScore), 78);
}

void TestIniFile::writeKeepsEverythingElse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // The lines in the order WriteRecord produces them in a new section. Rows whose file already
    // has some of the keys list their own order, because such keys stay where they stand.
    const QStringList record{
        "[High Scores]",    QString::fromUtf8("Name=Zoë"), "Score=1234", "Rubbish Level=3", "Falling Speed=5",
        "Reached Level=10",
    };

    // Existing keys are changed in place and foreign lines stay where they are. Name=Old becomes
    // the new name and its repeat name=Older goes. Falling Speed and Reached Level are missing, so
    // they are added at the end of the section, after Extra=kept and before [Other].
    QTest::newRow("sections, keys and comments") << QByteArray(
                                                        "; Quarrow settings\r\n"
                                                        "; kept as written\r\n"
                                                        "\r\n"
                                                        "[Options]\r\n"
                                                        "Sound=1\r\n"
                                                        "; music is off by default\r\n"
                                                        "Music=0\r\n"
                                                        "\r\n"
                                                        "; best results\r\n"
                                                        "[High Scores]\r\n"
                                                        "Name=Old\r\n"
                                                        "name=Older\r\n"
                                                        "; the score\r\n"
                                                        "Score=10\r\n"
                                                        "Rubbish Level=2\r\n"
                                                        "Extra=kept\r\n"
                                                        "\r\n"
                                                        "[Other]\r\n"
                                                        "Key=Value\r\n"
                                                        "\r\n"
                                                        "; closing remark\r\n"
                                                        "\r\n"
                                                        "; signed off\r\n")
                                                 << QStringList{
                                                        "; Quarrow settings",
                                                        "; kept as written",
                                                        "[Options]",
                                                        "Sound=1",
                                                        "; music is off by default",
                                                        "Music=0",
                                                        "; best results",
                                                        "[High Scores]",
                                                        QString::fromUtf8("Name=Zoë"),
                                                        "; the score",
                                                        "Score=1234",
                                                        "Rubbish Level=3",
                                                        "Extra=kept",
                                                        "Falling Speed=5",
                                                        "Reached Level=10",
                                                        "[Other]",
                                                        "Key=Value",
                                                        "; closing remark",
                                                        "; signed off",
                                                    };
    // A new section goes below the block of comments at the very top of the file and above later
    // ones, so "; third" ends up behind the record.
    QTest::newRow("comments only") << QByteArray("; first\n# second\n\n; third\n")
                                   << QStringList{"; first", "# second"} + record + QStringList{"; third"};
    // The blank first line means there is no comment block at the top, so the section is placed
    // before both comments.
    QTest::newRow("comments only, none at the very top")
        << QByteArray("\n; first\n\n  ; second\n") << record + QStringList{"; first", "  ; second"};
    // The unfinished header is completed to "[]" when the file is written. Otherwise the header of
    // the new section would be swallowed as part of its name.
    QTest::newRow("an unclosed bracket at the end")
        << QByteArray("[Options]\nSound=1\n[") << QStringList{"[Options]", "Sound=1", "[]"} + record;
    // The line replaced is 10 MB long, yet just that line may change, and the sections on both
    // sides have to survive.
    QTest::newRow("a 10 MB name between other sections")
        << "[Before]\nA=1\n[High Scores]\nName=" + QByteArray(10 * 1024 * 1024, 'x') + "\nScore=1\n[After]\nB=2\n"
        << QStringList{"[Before]", "A=1"} + record + QStringList{"[After]", "B=2"};
    // What follows a NUL is no part of the value, nor of a line of its own:
    // the rewritten line holds the new value and nothing else.
    QTest::newRow("a NUL inside the old name") << Bytes("[High Scores]\r\nName=Ev\0il\r\nScore=10\r\n") << record;
    // The text after the NUL looks like a Score line but belongs to the Name line, so it
    // disappears with the old value. Score therefore counts as missing and is added after Rubbish
    // Level, which was found and changed in place.
    QTest::newRow("a NUL, then what looks like a key") << Bytes("[High Scores]\nName=Ev\0Score=5\nRubbish Level=2\n")
                                                       << QStringList{"[High Scores]",   QString::fromUtf8("Name=Zoë"),
                                                                      "Rubbish Level=3", "Score=1234",
                                                                      "Falling Speed=5", "Reached Level=10"};
    // A key is changed in whichever part of the section holds it, so Score stays in the second
    // part. Missing keys go to the first part, and Name=Older, a repeat across the two parts, is
    // removed.
    QTest::newRow("record spread over two sections of its name")
        << QByteArray("[High Scores]\nName=Old\n[Other]\nKey=Value\n[high scores]\nScore=10\nName=Older\n")
        << QStringList{"[High Scores]",    QString::fromUtf8("Name=Zoë"),
                       "Rubbish Level=3",  "Falling Speed=5",
                       "Reached Level=10", "[Other]",
                       "Key=Value",        "[high scores]",
                       "Score=1234"};
}

void TestIniFile::writeKeepsEverythingElse()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    QVERIFY(WriteBytes(path, content));
    {
        TIniFile ini(path);
        WriteRecord(ini, QString::fromUtf8("Zoë"));
        ini.UpdateFile();
    }

    const QByteArray written = ReadBytes(path);
    // The name Zoë is written as UTF-8, but no byte-order mark may be put in front of a file that
    // had none.
    QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
    // NonBlankLines splits at LF and would keep the CR of a CR LF file in each line, so CR is
    // taken out first, from a copy because the original is const.
    QCOMPARE(NonBlankLines(QByteArray(written).replace('\r', "")), expected);

    TIniFile reread(path);
    QCOMPARE(reread.ReadString(Section, "Name", NoName), QString::fromUtf8("Zoë"));
    QCOMPARE(reread.ReadInteger(Section, "Reached Level", NoScore), 10);
}

void TestIniFile::newLinesEndAsTheFileDoes_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestIniFile::newLinesEndAsTheFileDoes()
{
    QFETCH(QByteArray, lineBreak);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    // The last line is left without a break, and the expected bytes end without one too. The
    // comparison covers the whole file byte for byte, so an added blank line or a mixed break
    // would also fail.
    const QByteArray old = "[High Scores]" + lineBreak + "Name=Old" + lineBreak + "[Other]" + lineBreak + "Key=Value";
    QVERIFY(WriteBytes(path, old));
    {
        TIniFile ini(path);
        WriteRecord(ini, "Ann");
        ini.UpdateFile();
    }

    // Every line ends the same way, also the one that had no line break.
    const QByteArray written = ReadBytes(path);
    const QByteArray expected = "[High Scores]" + lineBreak + "Name=Ann" + lineBreak + "Score=1234" + lineBreak +
                                "Rubbish Level=3" + lineBreak + "Falling Speed=5" + lineBreak + "Reached Level=10" +
                                lineBreak + "[Other]" + lineBreak + "Key=Value";
    QCOMPARE(written, expected);
}

// Each filler is 20 MiB (20971520 bytes), beyond the 16 MiB (16777216 bytes) that are read, but
// shaped differently: one huge line, over five million short keys, or empty lines. The limit must
// hold for each shape.
void TestIniFile::largeFileIsReadInPartAndNeverWrittenOver_data()
{
    QTest::addColumn<QByteArray>("filler");

    constexpr qsizetype TwentyMegabytes = 20 * 1024 * 1024;
    QTest::newRow("one long comment") << ";" + QByteArray(TwentyMegabytes, 'c') + "\n";
    QTest::newRow("many short keys") << QByteArray("k=v\n").repeated(TwentyMegabytes / 4);
    QTest::newRow("blank lines") << QByteArray(TwentyMegabytes, '\n');
}

void TestIniFile::largeFileIsReadInPartAndNeverWrittenOver()
{
    QFETCH(QByteArray, filler);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    // The record stands in front of the filler and so within the part that is read, while [Late]
    // lies behind it.
    const QByteArray old = "[High Scores]\nName=Ann\nScore=77\n" + filler + "[Late]\nKey=Value\n";
    QVERIFY(WriteBytes(path, old));

    TIniFile ini(path);
    QCOMPARE(ini.ReadString(Section, "Name", NoName), QString("Ann"));
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), 77);
    // What lies beyond the first 16 MiB is not read ...
    QCOMPARE(ini.ReadString("Late", "Key", NoName), NoName);
    // ... so writing the file anew would lose it.
    WriteRecord(ini, "Bob");
    // An object that has seen part of the file refuses to write, and the refusal comes before the
    // file is touched: the bytes are compared in full afterwards.
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.UpdateFile());
    QCOMPARE(ReadBytes(path), old);
}

void TestIniFile::firstWriteCreatesDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both "new" and "nested" are missing, so UpdateFile has to create more than the last folder.
    const QString path = dir.filePath("new/nested/quarrow.ini");
    {
        TIniFile ini(path);
        WriteRecord(ini, "Ann");
        // Even after five write calls nothing may exist on disk. Folders are made by UpdateFile,
        // not by the writes themselves.
        QVERIFY(!QFileInfo::exists(dir.filePath("new")));
        ini.UpdateFile();
    }

    const QByteArray written = ReadBytes(path);
    // A new file has no line breaks to follow, and LF is used.
    QVERIFY(!written.contains('\r'));
    const QStringList expected{
        "[High Scores]", "Name=Ann", "Score=1234", "Rubbish Level=3", "Falling Speed=5", "Reached Level=10",
    };
    QCOMPARE(NonBlankLines(written), expected);

    TIniFile reread(path);
    QCOMPARE(reread.ReadInteger(Section, "Reached Level", NoScore), 10);
    QCOMPARE(reread.ReadInteger(Section, "Falling Speed", NoScore), 5);
}

void TestIniFile::integerRoundTrip_data()
{
    QTest::addColumn<std::int32_t>("value");
    QTest::addColumn<QString>("line");

    // The smallest value has no positive counterpart in 32 bits, so code that dropped the sign
    // first and handled the digits separately would overflow here.
    QTest::newRow("smallest") << std::numeric_limits<std::int32_t>::min() << "Score=-2147483648";
    QTest::newRow("minus one") << -1 << "Score=-1";
    QTest::newRow("zero") << 0 << "Score=0";
    QTest::newRow("largest") << std::numeric_limits<std::int32_t>::max() << "Score=2147483647";
}

void TestIniFile::integerRoundTrip()
{
    QFETCH(std::int32_t, value);
    QFETCH(QString, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    {
        TIniFile ini(path);
        ini.WriteInteger(Section, "Score", value);
        ini.UpdateFile();
    }
    // Checks the text on disk besides the value read back, since a writer and a reader that shared
    // a mistake would agree with each other. contains is used because the section header is in the
    // file too.
    QVERIFY(NonBlankLines(ReadBytes(path)).contains(line));
    TIniFile reread(path);
    QCOMPARE(reread.ReadInteger(Section, "Score", NoScore), value);
}

void TestIniFile::nameRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Adds a row whose text must come back unchanged. Many of these names use characters that
    // would mean something at the start of a line, such as a bracket, a semicolon or a hash, but
    // mean nothing inside a value.
    auto same = [](const char* name, const QString& text) { QTest::newRow(name) << text << text; };
    same("plain", "Ann");
    same("inner spaces", "Ann  van der Berg");
    same("equals signs", "a=b=c");
    same("starts with equals sign", "=x");
    same("starts with semicolon", ";x");
    same("starts with hash", "#1");
    same("starts with bracket", "[x]");
    same("reversed brackets", "]x[");
    same("double quotes", "\"x\"");
    same("single quotes", "'x'");
    same("multi-line marker", "<<<END");
    same("non-ASCII letters", QString::fromUtf8("Zoë Ångström ŁÓDŹ 山田"));
    same("255 characters", QString(255, 'W'));
    // The pattern is 18 characters long, so 255 of them are 14 full rounds (252) and "Zoë". It
    // matters that the cut does not fall behind a blank: that blank would be trimmed, and the name
    // would not come back the same.
    const QString mixed = QString::fromUtf8("Zoë [=;#] 'x' \"y\" ").repeated(20).left(255);
    same("255 mixed characters", mixed);
    QTest::newRow("blanks around are trimmed") << "  padded \t"
                                               << "padded";
    // The line break becomes a space, so the name cannot start a line of its own. Were it written
    // as it is, the file would hold a second Score line ahead of the real one.
    QTest::newRow("line break stays inside the name") << "Ann\nScore=999"
                                                      << "Ann Score=999";
    // The length 6 has to be given, because the NUL would otherwise end the string. CR, LF and NUL
    // each become one space: the six characters stay six.
    QTest::newRow("CR, LF and NUL stay inside the name") << QString::fromUtf16(u"a\r\nb\0c", 6) << "a  b c";
}

void TestIniFile::nameRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("quarrow.ini");
    {
        TIniFile ini(path);
        ini.WriteString(Section, "Name", name);
        ini.WriteInteger(Section, "Score", 42);
        // Read before UpdateFile, so trimming and replacing must already have happened in the
        // object. Reader and file then agree on the name both before and after saving.
        QCOMPARE(ini.ReadString(Section, "Name", NoName), expected);
        ini.UpdateFile();
    }
    TIniFile reread(path);
    QCOMPARE(reread.ReadString(Section, "Name", NoName), expected);
    QCOMPARE(reread.ReadInteger(Section, "Score", NoScore), 42);
}

// The enum travels through the table as an int and is cast back in the test, which saves
// registering it with Qt's type system. notAFileReadsAsUnreadable and
// untrustedProfileIsNeitherReadNorWritten do the same.
void TestIniFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("fault");

    QTest::newRow("parent folder is a file") << int(TWriteFault::AncestorIsFile);
    QTest::newRow("target is a folder") << int(TWriteFault::FolderInPlace);
    QTest::newRow("read-only folder") << int(TWriteFault::ReadOnlyFolder);
    QTest::newRow("unreadable file") << int(TWriteFault::UnreadableFile);
}

namespace {

// Checks one fault: the write must throw, name the path, and leave the old bytes and the folder's
// entries as they were. A failing QVERIFY or QCOMPARE returns from this function alone, not from
// the test that started it.
void CheckFailedWrite(TWriteFault kind)
{
    const QByteArray oldContent("[High Scores]\r\nName=Old\r\nScore=10\r\n");
    TWriteFaultSetup fault(kind, oldContent);
    QVERIFY2(fault.Problem().isEmpty(), qPrintable(fault.Problem()));
    // Listed before the fault is armed and compared after it is disarmed, so a temporary file that
    // a failed write left behind would show.
    const QStringList entriesBefore = fault.Entries();

    // The fault is in force before the object exists, so it covers the reading as well as the
    // write.
    QVERIFY(fault.Arm());
    TIniFile ini(fault.Path());
    WriteRecord(ini, "New");
    // The flag catches the case where no exception comes at all; the catch block would then be
    // skipped and its checks with it. Catching by hand, and not through Qt's macro, gives access
    // to the message.
    bool thrown = false;
    try {
        ini.UpdateFile();
    } catch (const EIniFileException& e) {
        thrown = true;
        QCOMPARE(e.Message(), "Unable to write to " + fault.Path());
        // what() must hold the same text in UTF-8, for handlers that know just the standard
        // exception interface.
        QCOMPARE(QString::fromUtf8(e.what()), e.Message());
    }
    QVERIFY(thrown);

    QVERIFY(fault.Disarm());
    QCOMPARE(ReadBytes(fault.Watched()), oldContent);
    QCOMPARE(fault.Entries(), entriesBefore);
}

} // namespace

void TestIniFile::failedWriteKeepsOldFile()
{
    QFETCH(int, fault);
    CheckWriteFault(TWriteFault(fault), CheckFailedWrite);
}

void TestIniFile::notAFileReadsAsUnreadable_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("FIFO") << int(TNotAFile::Fifo);
    QTest::newRow("symbolic link to a FIFO") << int(TNotAFile::FifoLink);
    QTest::newRow("socket") << int(TNotAFile::Socket);
    QTest::newRow("character device") << int(TNotAFile::Device);
    QTest::newRow("relative name") << int(TNotAFile::RelativeName);
}

// Whatever stands in the file's place, opening it never waits and it reads as
// a file that cannot be read: the defaults, and a write that fails as usual
// and leaves it and its folder as they were.
void TestIniFile::notAFileReadsAsUnreadable()
{
    QFETCH(int, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after dir, so the old working folder is back before the temporary one is deleted.
    // It also gives the relative path a place of its own.
    const TWorkingFolder working(dir.path());
    const bool relative = TNotAFile(kind) == TNotAFile::RelativeName;
    const QString path = relative ? QStringLiteral("~/.config/quarrow/quarrow.ini") : dir.filePath("quarrow.ini");
    if (const QString problem = MakeNotAFile(TNotAFile(kind), path); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    const auto kinds = Kinds(path);
    // QDir::System is needed because QDir leaves out FIFOs, sockets and device nodes without it,
    // and the entry under test would be missing from both lists.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

    TIniFile ini(path);
    QCOMPARE(ini.ReadString(Section, "Name", NoName), NoName);
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), NoScore);
    WriteRecord(ini, "New");
    try {
        ini.UpdateFile();
        QFAIL("the write did not fail");
    } catch (const EIniFileException& e) {
        // The message names the path as it was given, so for the relative name it starts with "~"
        // and is not expanded.
        QCOMPARE(e.Message(), "Unable to write to " + path);
    }

    // Compares what the path itself is and what it leads to. A write that put a regular file in
    // place of the FIFO, socket, device or link would change at least one of the two.
    QVERIFY(Kinds(path) == kinds);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), entries);
    // Content is compared for the relative file alone. Reading back a FIFO could wait for a writer
    // that never comes, and the device has no end.
    if (relative)
        QCOMPARE(ReadBytes(path), ScoreFile("8"));
}

void TestIniFile::profilePathFollowsTheEnvironment_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<bool>("unknownUser");
    // %tmp: a folder of the test's; %passwd: the home the password database
    // holds for the user.
    QTest::addColumn<QString>("expected");

    const QString unset = TVariable::Unset;
    QTest::newRow("XDG_CONFIG_HOME") << "%tmp/home"
                                     << "%tmp/config" << false << "%tmp/config/quarrow/quarrow.ini";
    QTest::newRow("XDG_CONFIG_HOME unset") << "%tmp/home" << unset << false << "%tmp/home/.config/quarrow/quarrow.ini";
    QTest::newRow("XDG_CONFIG_HOME empty") << "%tmp/home"
                                           << "" << false << "%tmp/home/.config/quarrow/quarrow.ini";
    // A relative XDG_CONFIG_HOME is ignored as if it were not set, so the record does not depend
    // on the folder the game is started from.
    QTest::newRow("XDG_CONFIG_HOME relative") << "%tmp/home"
                                              << "config" << false << "%tmp/home/.config/quarrow/quarrow.ini";
    // With HOME unset or empty the home folder comes from the user's entry in the password
    // database.
    QTest::newRow("HOME unset") << unset << unset << false << "%passwd/.config/quarrow/quarrow.ini";
    QTest::newRow("HOME empty") << "" << unset << false << "%passwd/.config/quarrow/quarrow.ini";
    QTest::newRow("HOME unset, XDG_CONFIG_HOME")
        << unset << "%tmp/config" << false << "%tmp/config/quarrow/quarrow.ini";
    // Nothing names a home: the path stays relative, which TIniFile never
    // opens, so the game plays with the default record and a new one's
    // write fails naming this path.
    QTest::newRow("no home anywhere") << unset << unset << true << "~/.config/quarrow/quarrow.ini";
}

void TestIniFile::profilePathFollowsTheEnvironment()
{
    QFETCH(QString, home);
    QFETCH(QString, configHome);
    QFETCH(bool, unknownUser);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const passwd* user = getpwuid(geteuid());
    QVERIFY(user != nullptr);
    // Copied at once, because getpwuid may reuse its storage and TUnknownUser calls it again later
    // in this test.
    const QString passwdHome = QFile::decodeName(user->pw_dir);
    // The marks can be filled in only now, since the temporary folder's name is new for each row.
    // The text of TVariable::Unset contains neither mark and passes through unchanged.
    for (QString* text : {&home, &configHome, &expected})
        text->replace(QStringLiteral("%tmp"), dir.path()).replace(QStringLiteral("%passwd"), passwdHome);

    const TVariable homeVariable("HOME", home);
    const TVariable configVariable("XDG_CONFIG_HOME", configHome);
    if (!unknownUser) {
        QCOMPARE(DefaultProfilePath(), expected);
        return;
    }
    // Only root can be a user that the password database does not know.
    if (!RunsAsRootHere())
        return;
    // Declared last, so it is destroyed first: the process is root again before the variables are
    // restored and the temporary folder is removed.
    const TUnknownUser stranger;
    QVERIFY2(stranger.Active(), "root could not become a user that the password database does not know");
    // Has to be announced before the call that logs it. Qt Test fails the case if an announced
    // message does not arrive, so this is also the check that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no home folder")));
    QCOMPARE(DefaultProfilePath(), expected);
}

void TestIniFile::folderNotNamedInUtf8KeepsNoRecord_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");
    const QString home = QStringLiteral("the folder HOME names");
    const QString configHome = QStringLiteral("the folder XDG_CONFIG_HOME names");
    // The byte 0xFF cannot occur in UTF-8 at all. The other rows use bytes that can but are wrong
    // in their place, such as 0xC3 followed by a bracket where a continuation byte is due.
    QTest::newRow("HOME") << QByteArray("%tmp/h\xff") << QByteArray() << "~/.config/quarrow/quarrow.ini" << home;
    QTest::newRow("HOME in Latin-1") << QByteArray("%tmp/J\xfcrgen") << QByteArray() << "~/.config/quarrow/quarrow.ini"
                                     << home;
    // The expected path holds the text "$XDG_CONFIG_HOME" itself and not its value. That makes it
    // a relative name, which TIniFile does not open, while a message with the path still tells the
    // user which setting is meant.
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("%tmp/home") << QByteArray("%tmp/c\xff")
                                     << "$XDG_CONFIG_HOME/quarrow/quarrow.ini" << configHome;
    // Not the home instead: the user named the folder for the record.
    QTest::newRow("XDG_CONFIG_HOME, a home that is UTF-8") << QByteArray("%tmp/home") << QByteArray("%tmp/\xc3(config")
                                                           << "$XDG_CONFIG_HOME/quarrow/quarrow.ini" << configHome;
}

// Qt would read the folder's name as another one, with U+FFFD for its odd
// bytes, and keep the record there. Instead the record is read from nowhere
// and written nowhere, and one line says so.
void TestIniFile::folderNotNamedInUtf8KeepsNoRecord()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray tmp = QFile::encodeName(dir.path());
    home.replace("%tmp", tmp);
    configHome.replace("%tmp", tmp);
    // Made with mkdir on the raw bytes. QDir takes a QString, in which the odd byte could not be
    // represented, and would create a folder of another name.
    QVERIFY(mkdir(home.constData(), 0700) == 0);
    if (!configHome.isEmpty())
        QVERIFY(mkdir(configHome.constData(), 0700) == 0);
    // The QByteArray constructor is chosen here, so the odd bytes reach the environment unchanged.
    // For the HOME rows configHome is empty, which leaves XDG_CONFIG_HOME set but empty and the
    // home in charge.
    const TVariable homeVariable("HOME", home);
    const TVariable configVariable("XDG_CONFIG_HOME", configHome);

    QTest::ignoreMessage(
        QtWarningMsg, qPrintable("quarrow: " + warning + " is not a UTF-8 name: the best score cannot be kept there"));
    const QString path = DefaultProfilePath();
    QCOMPARE(path, expected);
    TIniFile ini(path);
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), NoScore);
    WriteRecord(ini, "Eve");
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.UpdateFile());
    // Nothing was made anywhere: not in the folders named, not beside them.
    const QList<QByteArray> made = configHome.isEmpty() ? QList<QByteArray>{home} : QList<QByteArray>{home, configHome};
    // The names are cut to the part below the temporary folder: its length plus one for the slash.
    // They are then sorted by bytes to match RawEntries.
    QList<QByteArray> names;
    for (const QByteArray& folder : made)
        names.append(folder.mid(tmp.size() + 1));
    std::sort(names.begin(), names.end());
    QCOMPARE(RawEntries(tmp), names);
    for (const QByteArray& folder : made) {
        QCOMPARE(RawEntries(folder), QList<QByteArray>());
        // rmdir succeeds only on a folder that exists and is empty, which also covers the case
        // where RawEntries returned nothing because it could not open the folder.
        QCOMPARE(rmdir(folder.constData()), 0);
    }
    // A relative path that was used after all would create a folder literally named "~" or
    // "$XDG_CONFIG_HOME" in the working folder.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("~")));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("$XDG_CONFIG_HOME")));
}

void TestIniFile::untrustedProfileIsNeitherReadNorWritten_data()
{
    QTest::addColumn<int>("kind");
    // How the one line on standard error goes on after "quarrow: ".
    QTest::addColumn<QString>("line");
    const QString folder = QStringLiteral("%top/above/quarrow");
    QTest::newRow("folder writable by others")
        << int(TUntrusted::FolderWritableByOthers) << "others may write to " + folder;
    QTest::newRow("folder writable by its group")
        << int(TUntrusted::FolderWritableByGroup) << "others may write to " + folder;
    QTest::newRow("sticky folder writable by others")
        << int(TUntrusted::StickyFolderWritableByOthers) << "others may write to " + folder;
    QTest::newRow("file writable by others")
        << int(TUntrusted::FileWritableByOthers) << "others may write to " + folder + "/quarrow.ini";
    QTest::newRow("file writable by its group")
        << int(TUntrusted::FileWritableByGroup) << "others may write to " + folder + "/quarrow.ini";
    // The number in these texts has to agree with NeighbourId, the owner that MakeUntrusted gives
    // to chown.
    QTest::newRow("folder of another user")
        << int(TUntrusted::FolderOfNeighbour) << folder + " belongs to user 65534, not to you";
    QTest::newRow("file of another user")
        << int(TUntrusted::FileOfNeighbour) << folder + "/quarrow.ini belongs to user 65534, not to you";
    // The file behind the link is the user's own and in order. The owner of the link decides, and
    // the warning names the link and not its target.
    QTest::newRow("another user's link to the user's file")
        << int(TUntrusted::LinkOfNeighbour) << folder + "/quarrow.ini belongs to user 65534, not to you";
    // The warning names the folder that is at fault, here the one above, although the profile's
    // own folder and the file are the user's.
    QTest::newRow("folder above of another user")
        << int(TUntrusted::AncestorOfNeighbour) << "%top/above belongs to user 65534, not to you";
    QTest::newRow("folder above writable by others, not sticky")
        << int(TUntrusted::AncestorWritableByOthers) << "others may write to %top/above";
}

// Read as a file that cannot be read, with one warning; a write fails and
// changes nothing, neither the file nor what a link points to.
void TestIniFile::untrustedProfileIsNeitherReadNorWritten()
{
    QFETCH(int, kind);
    QFETCH(QString, line);
    const auto untrusted = static_cast<TUntrusted>(kind);
    if (NeedsRoot(untrusted) && !RunsAsRootHere())
        return;
    // The target of the link case lives in a second temporary folder, away from the path being
    // judged, so that it can be checked by itself at the end.
    QTemporaryDir top;
    QTemporaryDir own;
    QVERIFY(top.isValid() && own.isValid());
    const QByteArray bytes = ScoreFile("8");
    const QString problem = MakeUntrusted(untrusted, top.path(), own.path(), bytes);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString path = top.filePath("above/quarrow/quarrow.ini");

    TIniFile ini(path);
    // The marker is replaced in a copy of the row's text, as the name of the temporary folder is
    // known only now. The whole line is compared, not a part of it.
    const QString warning = "quarrow: " + QString(line).replace("%top", top.path()) +
                            ": the best score is neither read from there nor kept there";
    // Set before the first read, because that is when the file is looked at and the warning
    // appears. The second read and the write announce no further message.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), NoScore);
    QCOMPARE(ini.ReadString(Section, "Name", NoName), NoName);
    WriteRecord(ini, "Eve");
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.UpdateFile());

    // The old Score=8 is still there, so the defaults above came from a refusal to read and not
    // from a lost file. The listing that follows would show a temporary file left by the write.
    QCOMPARE(ReadBytes(path), bytes);
    QCOMPARE(QDir(top.filePath("above/quarrow")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"quarrow.ini"});
    if (untrusted == TUntrusted::LinkOfNeighbour) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(ReadBytes(own.filePath("own.ini")), bytes);
    }
}

// The file read was the user's; before the write another account takes
// over its folder and swaps the file for a link to another file of the
// user's. The write finds the folder again, and refuses it.
void TestIniFile::swapAfterReadingIsNotWrittenThrough()
{
    if (!RunsAsRootHere())
        return;
    QTemporaryDir top;
    QTemporaryDir own;
    QVERIFY(top.isValid() && own.isValid());
    const QString folder = top.filePath("quarrow");
    const QString path = folder + "/quarrow.ini";
    const QString victim = own.filePath("start-up.sh");
    QVERIFY(QDir().mkpath(folder) && WriteBytes(path, ScoreFile("-5")) && WriteBytes(victim, "echo hi\n"));
    TIniFile ini(path);
    // This read has to succeed: it shows that the object had accepted the file before the swap.
    // The later refusal therefore cannot come from the first look.
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), -5);

    // The order follows what is swapped: the folder changes hands, the file gives way to a link,
    // and lchown then gives away the link itself while its target stays the user's.
    QCOMPARE(chown(QFile::encodeName(folder).constData(), NeighbourId, NeighbourId), 0);
    QVERIFY(QFile::remove(path) && QFile::link(victim, path));
    QCOMPARE(lchown(QFile::encodeName(path).constData(), NeighbourId, NeighbourId), 0);
    WriteRecord(ini, "$(id>/tmp/owned)");
    // Relying on the verdict from the first read would let the write pass. The last check shows
    // that the file behind the link kept its bytes.
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.UpdateFile());
    QCOMPARE(ReadBytes(victim), QByteArray("echo hi\n"));
}

// A profile that is the user's own link to the user's own file: read from
// the file, written to it, and still a link afterwards.
void TestIniFile::ownLinkIsWrittenThrough()
{
    QTemporaryDir top;
    QTemporaryDir own;
    QVERIFY(top.isValid() && own.isValid());
    const QString folder = top.filePath("quarrow");
    const QString path = folder + "/quarrow.ini";
    const QString target = own.filePath("kept/scores.ini");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(own.filePath("kept")));
    QVERIFY(WriteBytes(target, "; kept in my dotfiles\n" + ScoreFile("8")));
    QVERIFY(QFile::link(target, path));
    // Mode 0640 lets the group read but not write, so the file is still accepted. It also differs
    // from the 0600 of a private file, which makes a lost mode visible at the end.
    QCOMPARE(chmod(QFile::encodeName(target).constData(), 0640), 0);

    TIniFile ini(path);
    QCOMPARE(ini.ReadInteger(Section, "Score", NoScore), 8);
    WriteRecord(ini, "Eve");
    ini.UpdateFile();

    // Still a link, and to the same place: a write that renamed a new file over the path would
    // have replaced the link and left the target as it was.
    QCOMPARE(QFileInfo(path).symLinkTarget(), target);
    // The list stands in parentheses because the preprocessor splits macro arguments at commas
    // inside braces.
    QCOMPARE(NonBlankLines(ReadBytes(target)),
             (QStringList{"; kept in my dotfiles", "[High Scores]", "Name=Eve", "Score=1234", "Rubbish Level=3",
                          "Falling Speed=5", "Reached Level=10"}));
    struct stat info{};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type. The mode set before the
    // write must come through it unchanged.
    QCOMPARE(info.st_mode & 0777, mode_t{0640});
}

// Supplies a main function with a QCoreApplication, so the tests run without a display. The
// include after it is needed because a Q_OBJECT class defined in a .cpp file has its generated
// code compiled into that same file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
