#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(FileNames)
};

} // namespace

namespace platform {

namespace {

// Limits of a name and a whole path: Windows counts UTF-16 units (a path buffer of 260 with
// its terminator), Unix bytes of the encoded name (NAME_MAX and PATH_MAX with its terminator).
constexpr qsizetype kWindowsMaxName = 255, kWindowsMaxPath = 259;
constexpr qsizetype kUnixMaxName = 255, kUnixMaxPath = 4095;

bool refused(QChar c, NameRules rules)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
        return true;
    if (u == u'/' || u == u'\\')
        return true;
    if (rules == NameRules::Windows)
        return QStringView(u"<>:\"|?*").contains(c);
    return false;
}

bool isWindowsDeviceName(const QString& name)
{
    // The device is reached whatever the extension: "nul.txt" is NUL.
    static const QRegularExpression device(u"^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

} // namespace

QString bareFileName(const QString& name, NameRules rules)
{
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString bare;
    bare.reserve(name.size() - cut - 1);
    for (const QChar c : QStringView(name).mid(cut + 1)) {
        if (!refused(c, rules))
            bare += c;
    }
    if (rules == NameRules::Windows) {
        // Windows drops trailing dots and spaces itself, so "x.txt." would be "x.txt".
        while (bare.endsWith(u'.') || bare.endsWith(u' '))
            bare.chop(1);
        if (isWindowsDeviceName(bare))
            bare.prepend(u'_');
    }
    if (bare.isEmpty() || bare == "."_L1 || bare == ".."_L1)
        return kNeutralFileName;
    return bare;
}

bool fitsPathLimits(const QString& folder, const QString& fileName, NameRules rules)
{
    const QString path = QDir(folder).filePath(fileName);
    if (rules == NameRules::Windows)
        return fileName.size() <= kWindowsMaxName &&
               QDir::toNativeSeparators(path).size() <= kWindowsMaxPath;
    // Unix file systems count the bytes of UTF-8, whatever the computer that asks.
    return fileName.toUtf8().size() <= kUnixMaxName && path.toUtf8().size() <= kUnixMaxPath;
}

Result<QString> attachmentPath(const QString& folder, const QString& name, NameRules rules)
{
    const QString bare = bareFileName(name, rules);
    if (!fitsPathLimits(folder, bare, rules))
        return Error{Text::tr("O nome do anexo é longo demais para a pasta %1:\n%2")
                         .arg(QDir::toNativeSeparators(folder), bare)};
    return QDir(folder).filePath(bare);
}

} // namespace platform
