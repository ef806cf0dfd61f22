Set list for Friday:
1. Intro
2. Drop
