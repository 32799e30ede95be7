#pragma once

#include <cstddef>

/** One row of the Spanish-to-English interface table: both texts are UTF-8
    literals with static storage, so a pointer handed out stays valid for the
    life of the process. */
struct TranslationRow
{
    const char* spanish;
    const char* english;
};

extern const TranslationRow translationTable[];
extern const size_t translationTableSize;
