#pragma once
// The per-file work of the livery scan: the two parsing tasks that the folder walk runs on its
// worker threads (each lowers workerCount as it ends, also by an exception), and the merge that
// takes their results on the start-up thread, once per file in walk order.
#include "liveries/aircraft_cfg.h"
#include "liveries/file_merge.h"
#include "liveries/ivao_files.h"
