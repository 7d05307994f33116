// placeholder until the host core lands
