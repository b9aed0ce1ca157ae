// libftdi1 back-end of the FTDI device layer (filled by the foundation work).
#include "platform/ftdi/FtdiLibrary.h"
