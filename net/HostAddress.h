#pragma once

#include "notes/Ipv4.h"
