#pragma once
#include "app/run_options.h"
