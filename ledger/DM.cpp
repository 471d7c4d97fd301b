// The ledger data module; grown by later work.
