# The layers, lowest first, and what each folder may include and link: a
# folder reaches only the folders listed for it, never one above it. Read by
# the configure-time link check and by the include check (CheckLayers.cmake).
# A folder listed here that does not exist yet simply has nothing to check.
set(QUILLMERE_LAYERS platform textguard language net engine sampler export meterlink book core editor meter plugins)

set(QUILLMERE_BELOW_platform   "")
set(QUILLMERE_BELOW_textguard  platform)
set(QUILLMERE_BELOW_language   platform textguard)
set(QUILLMERE_BELOW_net        platform textguard language)
set(QUILLMERE_BELOW_engine     platform textguard language)
set(QUILLMERE_BELOW_sampler    platform textguard language net)
set(QUILLMERE_BELOW_export     platform textguard language engine)
set(QUILLMERE_BELOW_meterlink  platform textguard language engine)
set(QUILLMERE_BELOW_book       platform textguard language net engine export)
set(QUILLMERE_BELOW_core       platform textguard language net engine sampler export meterlink book)
set(QUILLMERE_BELOW_editor     platform textguard language net engine sampler export meterlink book core)
set(QUILLMERE_BELOW_meter      platform textguard language engine meterlink)
set(QUILLMERE_BELOW_plugins    platform textguard language net engine sampler export meterlink book core editor meter)
