#include "settings/xmlfile.h"

#include "base/systemreason.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aurevant {

namespace {

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

void freeXmlText(xmlChar* text)
{
    xmlFree(text);
}

using XmlText = CHandle<xmlChar, freeXmlText>;

// Our files are a few kilobytes (a full schedule about 40 KB); anything far larger is not ours.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
// Our elements have at most about twenty attributes. libxml2 checks each attribute of an element
// against all the others before it, so a file with thousands on one element would take minutes.
constexpr int kMaxAttributesPerElement = 64;

// Whether some tag of the document has more than kMaxAttributesPerElement attributes: one pass
// that counts the '=' outside quotes between '<' and '>'.
bool hasTooManyAttributes(const QByteArray& bytes)
{
    bool inTag = false;
    char quote = 0;
    int attributes = 0;
    for (const char c : bytes) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (!inTag) {
            if (c == '<') {
                inTag = true;
                attributes = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            inTag = false;
        } else if (c == '=' && ++attributes > kMaxAttributesPerElement) {
            return true;
        }
    }
    return false;
}

// The whole content of a regular file of at most kMaxFileBytes. A FIFO, a device or a directory
// is refused without waiting on it, and the limit holds for what is read, not for what the file
// claims to hold.
std::optional<QByteArray> readRegularFile(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemReason(errno);
        return std::nullopt;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = systemReason(errno);
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        if (bytes.size() + got > kMaxFileBytes) {
            *error = QStringLiteral("the file is too large");
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
}

// Our files never have a document type declaration. Stopping at one refuses entity declarations
// before any reference to them can be expanded.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxt*>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

void freeParser(xmlParserCtxt* parser)
{
    xmlFreeParserCtxt(parser);
}

bool isRegularFileOrLinkToOne(const QString& path)
{
    struct stat target { };
    return ::stat(QFile::encodeName(path).constData(), &target) == 0 && S_ISREG(target.st_mode);
}

// "<path>.bad", free for a new copy: an older copy there (or anything else, even a dangling link)
// is moved to the first free "<path>.bad.1", "<path>.bad.2", ... so that no copy is ever replaced
// and the newest is always under the plain name.
std::optional<QString> freeDamagedName(const QString& path)
{
    const QString name = path + QStringLiteral(".bad");
    struct stat entry { };
    if (::lstat(QFile::encodeName(name).constData(), &entry) != 0)
        return errno == ENOENT ? std::optional<QString>(name) : std::nullopt;
    constexpr int kMaxCopies = 10000;
    for (int number = 1; number < kMaxCopies; ++number) {
        const QString older = name + QStringLiteral(".%1").arg(number);
        if (::lstat(QFile::encodeName(older).constData(), &entry) == 0)
            continue;
        if (errno != ENOENT || ::rename(QFile::encodeName(name).constData(), QFile::encodeName(older).constData()) != 0)
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

// Puts a regular file with the content of `source` at `path`: written beside it, then renamed
// over the entry itself, so that a link there is replaced and what it leads to stays untouched.
bool replaceWithCopyOf(const QString& path, const QString& source)
{
    QFile from(source);
    QTemporaryFile to(path + QStringLiteral(".XXXXXX"));
    if (!from.open(QIODevice::ReadOnly) || !to.open())
        return false;
    const QByteArray content = from.readAll();
    if (to.write(content) != content.size() || !to.flush())
        return false;
    if (::rename(QFile::encodeName(to.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    to.setAutoRemove(false);
    return true;
}

// Where saving `path` writes: the file itself, or the regular file a link leads to (dotfile
// managers link the files they keep). Anything else there (a link to a device or to nothing, a
// FIFO) is never written through: it is set aside as keepDamagedCopy does and a new file takes its
// place.
std::optional<QString> writablePath(const QString& path, QString* error)
{
    struct stat entry { };
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return path;
    if (isRegularFileOrLinkToOne(path))
        return S_ISLNK(entry.st_mode) ? QFileInfo(path).canonicalFilePath() : path;
    if (!keepDamagedCopy(path)) {
        *error = QStringLiteral("it is not a regular file and could not be set aside");
        return std::nullopt;
    }
    return path;
}

} // namespace

XmlFile::XmlFile(const char* rootName) : m_doc(xmlNewDoc(xml("1.0")))
{
    xmlDocSetRootElement(m_doc.get(), xmlNewNode(nullptr, xml(rootName)));
}

std::optional<XmlFile> XmlFile::load(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, error);
    if (!bytes)
        return std::nullopt;
    if (hasTooManyAttributes(*bytes)) {
        *error = QStringLiteral("an element has too many attributes");
        return std::nullopt;
    }
    const CHandle<xmlParserCtxt, freeParser> parser(xmlNewParserCtxt());
    if (!parser) {
        *error = QStringLiteral("out of memory");
        return std::nullopt;
    }
    bool hasDocumentType = false;
    parser->_private = &hasDocumentType;
    parser->sax->internalSubset = &refuseDocumentType;
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: no external DTD is fetched and
    // libxml2 keeps its depth and size limits.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc =
        xmlCtxtReadMemory(parser.get(), bytes->constData(), static_cast<int>(bytes->size()), nullptr, nullptr, options);
    if (hasDocumentType) {
        xmlFreeDoc(doc);
        *error = QStringLiteral("the file has a document type declaration");
        return std::nullopt;
    }
    if (!doc) {
        const xmlError* last = xmlCtxtGetLastError(parser.get());
        *error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                       : QStringLiteral("the file is not an XML document");
        return std::nullopt;
    }
    XmlFile result(doc);
    if (!result.root()) {
        *error = QStringLiteral("the document has no root element");
        return std::nullopt;
    }
    return result;
}

bool XmlFile::save(const QString& path, QString* error) const
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(m_doc.get(), &text, &size, "UTF-8", 1);
    const XmlText owned(text);
    if (!text) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    const std::optional<QString> target = writablePath(path, error);
    if (!target)
        return false;
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(text), size) != size ||
        !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool keepDamagedCopy(const QString& path)
{
    struct stat entry { };
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return errno == ENOENT;
    const std::optional<QString> copy = freeDamagedName(path);
    if (!copy)
        return false;
    if (S_ISREG(entry.st_mode))
        return QFile::copy(path, *copy);
    if (S_ISLNK(entry.st_mode) && isRegularFileOrLinkToOne(path)) {
        // The copy takes the link's place, so that saving writes here and never through the link.
        // Removing the link alone loses nothing: the file it leads to stays as it is.
        const bool copied = QFile::copy(path, *copy);
        if (!copied || !replaceWithCopyOf(path, *copy))
            QFile::remove(path);
        return copied;
    }
    // A device, a FIFO or a link to one or to nothing cannot be copied: the entry itself is set aside.
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(*copy).constData()) == 0;
}

xmlNode* childElement(const xmlNode* parent, const char* name)
{
    if (!parent)
        return nullptr;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, xml(name)) == 0)
            return child;
    }
    return nullptr;
}

xmlNode* addElement(xmlNode* parent, const char* name)
{
    return xmlNewChild(parent, nullptr, xml(name), nullptr);
}

void setAttribute(xmlNode* element, const char* name, const QString& value)
{
    xmlSetProp(element, xml(name), xml(value.toUtf8().constData()));
}

void setAttribute(xmlNode* element, const char* name, int value)
{
    setAttribute(element, name, QString::number(value));
}

std::optional<QString> textAttribute(const xmlNode* element, const char* name)
{
    if (!element)
        return std::nullopt;
    xmlChar* value = xmlGetProp(element, xml(name));
    if (!value)
        return std::nullopt;
    const XmlText owned(value);
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

std::optional<int> intAttribute(const xmlNode* element, const char* name)
{
    const auto text = textAttribute(element, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<bool> boolAttribute(const xmlNode* element, const char* name)
{
    const auto text = textAttribute(element, name);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? std::optional<bool>(value != 0) : std::nullopt;
}

} // namespace aurevant
