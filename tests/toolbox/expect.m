function expect(condition, varargin)
  % EXPECT(CONDITION, FORMAT, ...) fails the running toolbox suite, naming the
  % test function that called it, when CONDITION is not true everywhere.
  if (~all(condition(:)))
    caller = dbstack(1);
    where = 'toolbox test';
    if (~isempty(caller))
      where = caller(1).name;
    end
    error('quenmir_test:failed', '%s: %s', where, sprintf(varargin{:}));
  end
end
