#pragma once

#include "base/chandle.h"

#include <QString>

#include <libxml/tree.h>

#include <optional>

namespace aurevant {

// Reading and writing the program's small XML files: every value sits in an attribute of an
// empty element under the root. Parsing never reaches the network, expands no entities, loads
// no DTD and refuses absurd nesting, so a hostile or damaged file cannot hang or crash us.
class XmlFile {
public:
    // A new document with the given root element.
    explicit XmlFile(const char* rootName);

    // Parses a file; nullopt with the reason in `error` when it is not a well-formed document.
    static std::optional<XmlFile> load(const QString& path, QString* error);

    xmlNode* root() const { return xmlDocGetRootElement(m_doc.get()); }

    // Writes the document with indentation. The old file stays untouched until the new one is
    // complete. A link to a regular file writes that file; anything else that is not a regular
    // file is set aside as keepDamagedCopy does first, never written through. False with the reason in
    // `error` on failure.
    bool save(const QString& path, QString* error) const;

private:
    explicit XmlFile(xmlDoc* doc) : m_doc(doc) { }
    CHandle<xmlDoc, xmlFreeDoc> m_doc;
};

// Keeps a damaged file as "<path>.bad" so that the next save cannot lose what it held. An older copy
// there is moved to the first free "<path>.bad.1", "<path>.bad.2", ..., never replaced. A regular
// file is copied and stays in place. A link to a regular file is copied and the copy takes the
// link's place, so that saving writes a file of our own there and never through the link. Anything
// else (a FIFO, a device, a link to one or to nothing) is renamed, as copying it would block or
// never end. True when the copy was made or nothing was there.
bool keepDamagedCopy(const QString& path);

// The first child element of that name, or null.
xmlNode* childElement(const xmlNode* parent, const char* name);
xmlNode* addElement(xmlNode* parent, const char* name);
void setAttribute(xmlNode* element, const char* name, const QString& value);
void setAttribute(xmlNode* element, const char* name, int value);

// Attribute values; nullopt when the element or attribute is missing or the text does not convert.
std::optional<QString> textAttribute(const xmlNode* element, const char* name);
std::optional<int> intAttribute(const xmlNode* element, const char* name);
// "0", "1", any integer (non-zero is true), "true" or "false" in any letter case.
std::optional<bool> boolAttribute(const xmlNode* element, const char* name);

// Raised by `required` for a value the file must have that is missing or does not convert.
class MissingXmlValue { };

template <typename T> T required(const std::optional<T>& value)
{
    if (!value)
        throw MissingXmlValue();
    return *value;
}

} // namespace aurevant
