// placeholder until the window core lands
