#include "export/TextFileWriter.h"

const char* fileWriteFailureText (FileWriteFailure failure) noexcept
{
    switch (failure)
    {
        case FileWriteFailure::none:          return "";
        case FileWriteFailure::isFolder:      return "ya hay una carpeta con ese nombre";
        case FileWriteFailure::noFolder:      return "la carpeta no existe";
        case FileWriteFailure::cannotCreate:  return "la carpeta no admite archivos nuevos (permisos o disco de solo lectura)";
        case FileWriteFailure::cannotWrite:   return "el disco no ha admitido todos los datos (puede estar lleno)";
        case FileWriteFailure::cannotReplace: return "no se ha podido sustituir el archivo que ya estaba";
    }
    return "";
}

namespace
{
    bool failWith (FileWriteFailure* failure, FileWriteFailure reason)
    {
        if (failure != nullptr)
            *failure = reason;
        return false;
    }
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure)
{
    if (failure != nullptr)
        *failure = FileWriteFailure::none;
    if (file.isDirectory())
        return failWith (failure, FileWriteFailure::isFolder);
    if (! file.getParentDirectory().isDirectory())
        return failWith (failure, FileWriteFailure::noFolder);

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return failWith (failure, FileWriteFailure::cannotCreate);
        if (size > 0 && ! out.write (data, size))
            return failWith (failure, FileWriteFailure::cannotWrite);
        out.flush();
        if (out.getStatus().failed())
            return failWith (failure, FileWriteFailure::cannotWrite);
    }
    // A file short of its bytes means the last buffer never reached the disk.
    if (temporary.getFile().getSize() != (juce::int64) size)
        return failWith (failure, FileWriteFailure::cannotWrite);
    return temporary.overwriteTargetFileWithTemporary() || failWith (failure, FileWriteFailure::cannotReplace);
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

bool writeTextFileCrLf (const juce::File& file, const juce::String& text, FileWriteFailure* failure)
{
    const auto bytes = withCrLf (text);
    return writeFileAtomically (file, bytes.data(), bytes.size(), failure);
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
