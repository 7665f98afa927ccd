/* Tables of the areas whose migration is still to come, each created only
   when the test fixtures do not define it yet. None at present. */
