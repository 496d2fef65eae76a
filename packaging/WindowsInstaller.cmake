# Installation on Windows: the program alone, statically linked, in the
# folder the installer makes.
install (TARGETS Cuelantern
         RUNTIME DESTINATION .
         COMPONENT cuelantern)
