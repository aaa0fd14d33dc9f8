#include "orvane/srt/AacEncoder.h"

#include <gtest/gtest.h>
