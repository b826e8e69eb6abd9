// The media's Driver.ini record, which the web update compares the
// downloaded one with.
#include "drvmang.h"

const DRVINI_DATA* DrvMang::GetLocalDriverIni() const { return local_.get(); }
