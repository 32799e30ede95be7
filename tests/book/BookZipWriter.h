#pragma once

// A small ZIP writer for book fixtures whose headers may lie: each entry can
// declare another uncompressed size than it holds, which no honest archiver
// writes. The CRC is left 0; JUCE's reader does not check it.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace book_fixtures
{

struct ZipEntrySpec
{
    std::string name;
    std::string data;                         ///< the entry's real content
    bool deflate = true;
    std::optional<uint32_t> declaredSize;     ///< the uncompressed size the headers claim; the real one when empty
};

inline std::string rawDeflate (const std::string& data)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream deflater (out, 6, -15);   // negative window bits: raw deflate, as ZIP holds it
        deflater.write (data.data(), data.size());
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

inline void put16 (std::string& out, uint32_t v) { out += static_cast<char> (v & 0xFF); out += static_cast<char> ((v >> 8) & 0xFF); }
inline void put32 (std::string& out, uint32_t v) { put16 (out, v & 0xFFFF); put16 (out, v >> 16); }

/** The bytes of a ZIP archive holding the entries in order. */
inline std::string zipBytes (const std::vector<ZipEntrySpec>& entries)
{
    std::string out, central;
    for (const auto& e : entries)
    {
        const auto stored = e.deflate ? rawDeflate (e.data) : e.data;
        const auto declared = e.declaredSize.value_or (static_cast<uint32_t> (e.data.size()));
        const auto offset = static_cast<uint32_t> (out.size());
        const uint32_t method = e.deflate ? 8 : 0;

        put32 (out, 0x04034b50); put16 (out, 20); put16 (out, 0x0800); put16 (out, method);
        put16 (out, 0); put16 (out, 0x21); put32 (out, 0);
        put32 (out, static_cast<uint32_t> (stored.size())); put32 (out, declared);
        put16 (out, static_cast<uint32_t> (e.name.size())); put16 (out, 0);
        out += e.name;
        out += stored;

        put32 (central, 0x02014b50); put16 (central, 20); put16 (central, 20); put16 (central, 0x0800); put16 (central, method);
        put16 (central, 0); put16 (central, 0x21); put32 (central, 0);
        put32 (central, static_cast<uint32_t> (stored.size())); put32 (central, declared);
        put16 (central, static_cast<uint32_t> (e.name.size())); put16 (central, 0); put16 (central, 0);
        put16 (central, 0); put16 (central, 0); put32 (central, 0); put32 (central, offset);
        central += e.name;
    }
    const auto centralOffset = static_cast<uint32_t> (out.size());
    out += central;
    put32 (out, 0x06054b50); put16 (out, 0); put16 (out, 0);
    put16 (out, static_cast<uint32_t> (entries.size())); put16 (out, static_cast<uint32_t> (entries.size()));
    put32 (out, static_cast<uint32_t> (central.size())); put32 (out, centralOffset); put16 (out, 0);
    return out;
}

inline juce::File writeZip (const juce::File& file, const std::vector<ZipEntrySpec>& entries)
{
    const auto bytes = zipBytes (entries);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

/** The container that points at OEBPS/content.opf. */
inline ZipEntrySpec containerEntry (const std::string& opfPath = "OEBPS/content.opf")
{
    return { "META-INF/container.xml",
             "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
             "<rootfiles><rootfile full-path=\"" + opfPath + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>" };
}

/** A package document with one html item per page id (href id.xhtml) and a spine of the given idrefs. */
inline std::string packageXml (const std::vector<std::string>& pageIds, const std::vector<std::string>& spine,
                               const std::string& title = "Prueba", const std::string& author = "Autora")
{
    std::string opf = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + title + "</dc:title>"
                      "<dc:creator>" + author + "</dc:creator></metadata><manifest>";
    for (const auto& id : pageIds)
        opf += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    opf += "</manifest><spine>";
    for (const auto& id : spine)
        opf += "<itemref idref=\"" + id + "\"/>";
    return opf + "</spine></package>";
}

/** A page with a heading (none when empty) and paragraphs. */
inline std::string pageXhtml (const std::string& heading, const std::vector<std::string>& paragraphs)
{
    std::string page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                       "<head><title>t</title></head><body>";
    if (! heading.empty())
        page += "<h1>" + heading + "</h1>";
    for (const auto& p : paragraphs)
        page += "<p>" + p + "</p>";
    return page + "</body></html>";
}

} // namespace book_fixtures
