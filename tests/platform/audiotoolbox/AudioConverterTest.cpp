#include "platform/audiotoolbox/AudioConverter.h"

#include <gtest/gtest.h>
