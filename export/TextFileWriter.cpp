#include "export/TextFileWriter.h"

#include "language/Translation.h"

#include <cerrno>
#include <cstring>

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

juce::Result writeFileAtomicallyChecked (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure)
{
    // The step that failed, with the system's reason where it gave one.
    const auto fail = [failure] (FileWriteFailure step, const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = step;
        return juce::Result::fail (reason.isNotEmpty() ? reason : tr (fileWriteFailureText (step)));
    };
    if (failure != nullptr)
        *failure = FileWriteFailure::none;
    if (file.isDirectory())
        return fail (FileWriteFailure::isFolder, {});
    if (! file.getParentDirectory().isDirectory())
        return fail (FileWriteFailure::noFolder, {});

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return fail (FileWriteFailure::cannotCreate, out.getStatus().getErrorMessage());
        if (size > 0 && ! out.write (data, size))
            return fail (FileWriteFailure::cannotWrite, out.getStatus().failed() ? out.getStatus().getErrorMessage()
                                                                                 : juce::String (std::strerror (ENOSPC)));
        out.flush();
        if (out.getStatus().failed())
            return fail (FileWriteFailure::cannotWrite, out.getStatus().getErrorMessage());
    }
    // A file short of its bytes means the last buffer never reached the disk.
    if (temporary.getFile().getSize() != (juce::int64) size)
        return fail (FileWriteFailure::cannotWrite, std::strerror (ENOSPC));
    errno = 0;
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (FileWriteFailure::cannotReplace, errno != 0 ? juce::String (std::strerror (errno)) : juce::String());
    return juce::Result::ok();
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t size, FileWriteFailure* failure)
{
    return writeFileAtomicallyChecked (file, data, size, failure).wasOk();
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
