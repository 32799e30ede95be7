#pragma once

#include "TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace testing_support
{

/** The books that tests/data/books/make_books.sh makes with pandoc from the
    Markdown sources beside it (novela.epub, .docx, .md, .txt and the
    3-chapter tres.epub), made once per test program in its temporary root. */
inline const juce::File& pandocBooks()
{
    static const juce::File folder = []
    {
        auto out = freshFolder ("pandoc-books");
        juce::ChildProcess make;
        const bool made = make.start (juce::StringArray { "/bin/bash", QUILLMERE_TEST_DATA "/books/make_books.sh",
                                                          out.getFullPathName() })
                          && make.waitForProcessToFinish (120000) && make.getExitCode() == 0;
        EXPECT_TRUE (made) << make.readAllProcessOutput();
        return out;
    }();
    return folder;
}

} // namespace testing_support
