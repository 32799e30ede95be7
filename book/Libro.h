#pragma once

// The opened book and its chapters (corvel::Libro, corvel::CapituloLibro,
// readEpub, chapterLabel) come from book import.
#include "book/BookImport.h"
#include "language/Translation.h"
