// The one place that chooses the form of each stage of a job and derives the
// tables those forms read (JOBSTAGES).
#pragma once

#include "job/jpgstate.h"
#include "job/stage_form.h"

// The best form this processor runs, but no higher than `highest`.
StageForm choose_stage_form(StageForm highest);

// Fills job->stages for the given form; once, while the job begins, after
// the quantisation tables, the palette and the Huffman tables are in place.
// A code table the fast block coder cannot hold (never the tables of T.81
// Annex K) keeps the strips on the reference form.
void set_up_stages(JPGSTATE* job, StageForm form, Arithmetic arithmetic = Arithmetic::classic);
