#pragma once

/** Host name of the server that offers the sound bank for download. The
    download texts that name it are rows of the translation table, so the name
    is a literal that the table and the callers glue in the same way. */
#define QUILLMERE_BANK_SERVER_HOST "sonidos.quillmere.app"
