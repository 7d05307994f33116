/*
 * Gathers both kinds of mark under one event number, so a constraint and a mechanism mark of event
 * 7 leave together.
 */
#include "animation/UserMoveHandOff.h"

UserMoveHandOff::Mark& UserMoveHandOff::MarkFor(std::uint32_t event) {
  if (m_mark.event != event) m_mark = {event};
  return m_mark;
}

UserMoveHandOff::Mark UserMoveHandOff::Take(std::uint32_t event) {
  if (event == 0 || m_mark.event != event) return {};
  const Mark taken = m_mark;
  m_mark = {};
  return taken;
}

UserMoveHandOff& PendingUserMove() {
  static UserMoveHandOff record;
  return record;
}
