# The layers, lowest first, and what each folder may include and link: a
# folder reaches only the folders listed for it, never one above it. Read by
# the configure-time link check and by the include check (CheckLayers.cmake).
set(QUILLMERE_LAYERS platform language engine sampler export meterlink book core editor meter plugins)

set(QUILLMERE_BELOW_platform   "")
set(QUILLMERE_BELOW_language   platform)
set(QUILLMERE_BELOW_engine     platform language)
set(QUILLMERE_BELOW_sampler    platform language)
set(QUILLMERE_BELOW_export     platform language engine)
set(QUILLMERE_BELOW_meterlink  platform language engine)
set(QUILLMERE_BELOW_book       platform language engine export)
set(QUILLMERE_BELOW_core       platform language engine sampler export meterlink book)
set(QUILLMERE_BELOW_editor     platform language engine sampler export meterlink book core)
set(QUILLMERE_BELOW_meter      platform language engine meterlink)
set(QUILLMERE_BELOW_plugins    platform language engine sampler export meterlink book core editor meter)
