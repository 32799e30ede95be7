#pragma once

#include "book/Analisis.h"
#include "book/ChapterPlan.h"
#include "book/ChapterText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** One row of the reading-time map. */
struct SyncMapEntry
{
    int32_t parrafo = 0;          ///< 0-based; written + 1
    int32_t escena = 0;           ///< 0-based; written + 1
    double segundo_lectura = 0.0; ///< the paragraph's reading start
    double segundo_musica = 0.0;  ///< the second of the music at which it starts
    std::string inicio;           ///< its first eight words
};

/** Every paragraph of every scene placed in the music of the plan's form,
    through the same tempo map the chapter plays with (its closing ritardando
    included). Empty when the form has no sections or the chapter no
    paragraphs; scenes beyond the sections get no rows. */
std::vector<SyncMapEntry> computeSyncMap (const TextoCapitulo& chapter, const std::vector<Escena>& scenes,
                                          const ChapterPlan& plan);

/** The text of "mapa.csv": a header line, then one line per entry, LF line
    ends; the paragraph's beginning quoted, and guarded so a spreadsheet
    shows it as text rather than running it as a formula. */
std::string writeSyncMapCsv (const std::vector<SyncMapEntry>& entries);

/** The text of "mapa.json": an array of one object per entry. */
std::string writeSyncMapJson (const std::vector<SyncMapEntry>& entries);

} // namespace corvel
