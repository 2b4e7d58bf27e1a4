#pragma once
#include "job/lower.h"
