#include "export/TextFileWriter.h"

#include "language/Translation.h"

#include <cerrno>
#include <cstring>

juce::Result writeFileAtomicallyChecked (const juce::File& file, const void* data, size_t size)
{
    if (file.isDirectory())
        return juce::Result::fail (tr ("es una carpeta"));
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail (tr ("la carpeta no existe"));

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return out.getStatus();
        if (size > 0 && ! out.write (data, size))
            return out.getStatus().failed() ? out.getStatus() : juce::Result::fail (std::strerror (ENOSPC));
        out.flush();
        if (out.getStatus().failed())
            return out.getStatus();
    }
    // A file short of its bytes means the last buffer never reached the disk.
    if (temporary.getFile().getSize() != (juce::int64) size)
        return juce::Result::fail (std::strerror (ENOSPC));
    errno = 0;
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (errno != 0 ? juce::String (std::strerror (errno)) : tr ("no se pudo reemplazar el archivo"));
    return juce::Result::ok();
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    return writeFileAtomicallyChecked (file, data, size).wasOk();
}

std::string withCrLf (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    std::string result;
    result.reserve (utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            result += '\r';
        result += utf8[i];
    }
    return result;
}

bool writeTextFileCrLf (const juce::File& file, const juce::String& text)
{
    const auto bytes = withCrLf (text);
    return writeFileAtomically (file, bytes.data(), bytes.size());
}

std::string withLf (const juce::String& text)
{
    return withLf (text.toStdString());
}

std::string withLf (const std::string& utf8)
{
    std::string result;
    result.reserve (utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '\r')
        {
            result += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        }
        else
        {
            result += utf8[i];
        }
    }
    return result;
}

bool writeTextFileLf (const juce::File& file, const juce::String& text)
{
    return writeTextFileLf (file, text.toStdString());
}

bool writeTextFileLf (const juce::File& file, const std::string& utf8)
{
    const auto bytes = withLf (utf8);
    return writeFileAtomically (file, bytes.data(), bytes.size());
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    juce::MemoryBlock bytes;
    if (! source.existsAsFile() || ! source.loadFileAsData (bytes))
        return false;
    // loadFileAsData reports success for a file cut short while it was read.
    if ((juce::int64) bytes.getSize() != source.getSize())
        return false;
    return writeFileAtomically (target, bytes.getData(), bytes.getSize());
}
