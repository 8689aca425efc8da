# A share mapped beside the drive: \\serwer\udzial to WORK/files/udzial.
file(MAKE_DIRECTORY ${WORK}/files/udzial)
file(APPEND ${WORK}/Worker.ini "\\\\serwer\\udzial=${WORK}/files/udzial\n")
