# The layers of our libraries, lowest first (cmake/Layers.cmake has the rule, docs/ARCHITECTURE.md
# the picture). A library links only libraries of the layers above it in this list; libraries of one
# layer know nothing of each other. A new library goes into the lowest layer above everything it
# links; when two libraries of one layer come to need each other, one of them moves up a layer.

# Our wrappers of system libraries (Firebird's client, libharu).
orvix_layer(system orvix_fbclient orvix_hpdf)
# The run-time library and the platform pieces that stand alone.
orvix_layer(platform-base orvix_rtl orvix_messages orvix_net orvix_regex)
# The encodings of bytes kept as text (hexadecimal, Base64, quoted-printable, encoded words) and
# the escaping of text for XML, HTML and JSON.
orvix_layer(text orvix_text)
# The registry, the service host and event log, child processes, bitmaps, the script engine.
orvix_layer(platform orvix_registry orvix_servicehost orvix_process orvix_image orvix_script orvix_serial)
# The engines the service builds on: Firebird, the report engine, JSON and its schema.
orvix_layer(engines-base orvix_db orvix_report orvix_json)
# The script engine's standard classes, over Firebird and the bitmaps.
orvix_layer(engines-script orvix_scriptclasses)
# The service's helpers: text, files, numbers, paths, system.
orvix_layer(helpers orvix_helpers)
# What builds on the helpers alone: the configuration, mail, the QR encoder and the number checks
# (codes/).
orvix_layer(config orvix_config orvix_mail orvix_codes)
# The engines: the task-module base, the printout engine, the AI client.
orvix_layer(engines orvix_module orvix_printouts orvix_ai)
# The script function library, over the printout engine.
orvix_layer(scriptlib orvix_scriptlib)
# What runs on the engines: the scheduler, the task modules, the AI client's work directory and
# mailbox, the script classes of the AI client.
orvix_layer(runners orvix_scheduler orvix_workers orvix_aiworkdir orvix_aimailbox orvix_scripting)
# The AI client's built-in tools, over its work directory and mailbox.
orvix_layer(ai-tools orvix_aitools)
orvix_layer(ai-data orvix_aidata)
# The dashboards: the model scripts build, over the data views' row rules and the script binding.
orvix_layer(dashboards orvix_dashboards)
# Libraries of the programs under tools/.
orvix_layer(programs orvix_mkdb)
