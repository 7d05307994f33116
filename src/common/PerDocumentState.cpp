/*
 * Keeps rh_doc.h out of the header, whose templates need only this number.
 */
#include "common/PerDocumentState.h"

#include "rh_doc.h"

unsigned int DocumentSerialNumber(const CRhinoDoc& doc) { return doc.RuntimeSerialNumber(); }
