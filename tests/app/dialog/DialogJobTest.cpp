// Jobs driven through the dialog: Start, Stop, the busy state, responsiveness.
