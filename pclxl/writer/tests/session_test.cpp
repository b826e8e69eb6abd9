#include "writerfixture.h"
