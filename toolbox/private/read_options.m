function values = read_options(caller, opts, table)
  % VALUES = READ_OPTIONS(CALLER, OPTS, TABLE): the options struct OPTS of
  % CALLER, checked against TABLE and completed with its defaults.  TABLE
  % is a cell array with one row per option: {name, default, kind}, kind
  % one of
  %   'positive'     a real finite scalar > 0
  %   'nonnegative'  a real finite scalar >= 0
  %   'count'        a whole number >= 1
  %   'whole'        a whole number >= 0
  %   'logical'      true or false (or 1, 0)
  %   'verbosity'    true, false or a whole number 0, 1, 2
  %   'vector'       a real finite vector, or [] (its length is the
  %                  caller's to check)
  %   'matrix'       a real finite double matrix, or [] (its size is the
  %                  caller's to check)
  %   {choices}      one of the strings in the cell
  % A name not in TABLE is refused with the list of valid names (a name
  % that an option had before, such as maxIterations, with its name now), a
  % value that is not of its kind with what was expected; the identifier
  % of all is chain:badOption.
  names = table(:, 1);
  values = cell2struct(table(:, 2), names, 1);
  if (isempty(opts))
    return;
  end
  given = fieldnames(opts);
  for k = 1:numel(given)
    at = find(strcmp(given{k}, names));
    if (isempty(at))
      now = renamed_as(given{k}, names);
      if (~isempty(now))
        error('chain:badOption', '%s: opts.%s is now opts.%s (one name for the same budget in every solver)', ...
              caller, given{k}, now);
      end
      error('chain:badOption', '%s: unknown option ''%s''; the valid options are %s', caller, given{k}, ...
            strjoin(names.', ', '));
    end
    value = opts.(given{k});
    expected = wrong_kind(value, table{at, 3});
    if (~isempty(expected))
      error('chain:badOption', '%s: opts.%s must be %s, got %s', caller, given{k}, expected, describe(value));
    end
    if (islogical(value) || (ischar(table{at, 3}) && strcmp(table{at, 3}, 'count')))
      value = double(value);
    end
    values.(given{k}) = value;
  end
end

% The name an option has now, when NAME is one it had before and the
% caller takes it ('' otherwise).
function now = renamed_as(name, names)
  renamed = {'maxIterations', 'maxSteps'};
  now = '';
  at = find(strcmp(name, renamed(:, 1)), 1);
  if (~isempty(at) && any(strcmp(renamed{at, 2}, names)))
    now = renamed{at, 2};
  end
end

% What the value should have been, or '' when it is of its kind.
function expected = wrong_kind(value, kind)
  expected = '';
  scalar = (isnumeric(value) || islogical(value)) && isreal(value) && numel(value) == 1;
  if (iscell(kind))
    if (~ischar(value) || ~any(strcmp(value, kind)))
      expected = ['one of ''', strjoin(kind, ''', '''), ''''];
    end
    return;
  end
  finite = scalar && isfinite(double(value));
  switch (kind)
    case 'positive'
      if (~(finite && value > 0))
        expected = 'a real finite number > 0';
      end
    case 'nonnegative'
      if (~(finite && value >= 0))
        expected = 'a real finite number >= 0';
      end
    case 'count'
      if (~(finite && value >= 1 && value == fix(value)))
        expected = 'a whole number >= 1';
      end
    case 'whole'
      if (~(finite && value >= 0 && value == fix(value)))
        expected = 'a whole number >= 0';
      end
    case 'logical'
      if (~(finite && (value == 0 || value == 1)))
        expected = 'true or false';
      end
    case 'verbosity'
      if (~(finite && any(value == [0, 1, 2])))
        expected = 'false, true, or a verbosity level 0, 1 or 2';
      end
    case 'vector'
      if (~(isempty(value) || (isnumeric(value) && isreal(value) && isvector(value) && all(isfinite(value(:))))))
        expected = 'a real finite vector';
      end
    case 'matrix'
      if (~(isempty(value) || (isa(value, 'double') && isreal(value) && ~issparse(value) && ismatrix(value) ...
                                && all(isfinite(value(:))))))
        expected = 'a real finite double matrix';
      end
  end
end

function text = describe(value)
  if (ischar(value))
    text = ['''', value, ''''];
  elseif ((isnumeric(value) || islogical(value)) && numel(value) == 1)
    if (isreal(value))
      text = num2str(double(value), 10);
    else
      text = ['the complex number ', num2str(value)];
    end
  else
    text = sprintf('a %d x %d %s', size(value, 1), size(value, 2), class(value));
  end
end
