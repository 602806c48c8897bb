% The Octave host of the compiled solver (quenmir_solve_elastic under
% solve_elastic_newton): every refused option of tests/solvers/bad_options.txt
% with its identifier and exactly the table's text (Python reads the same
% file), the options list of both helps equal to the solver's table, the
% callback's record and its stop ('interrupted', the last accepted pose, a
% verified KKT point or the start), and a chain returned as a copy of the
% struct given (extra fields and shapes kept, the input untouched).
% Run by CTest through octave-cli with the module folder, toolbox/ and this
% folder on the path.
function test_solver_host()
  check_bad_options();
  check_help_lists();
  check_callback();
  check_copy();
  fprintf('all solver host checks passed\n');
end

function check_bad_options()
  good = suite_chain('coil', 6, 1);
  target = good.anchorTarget + [0.1; 0; 0];
  cases = read_cases();
  for k = 1:size(cases, 1)
    [name, literal, expected] = cases{k, :};
    opts = struct(name, eval(literal));
    for caller = {'quenmir_solve_elastic', 'solve_elastic_newton'}
      [identifier, message] = refusal(@() feval(caller{1}, good, target, opts));
      fits = strcmp(identifier, 'chain:badOption') && strncmp(message, [caller{1}, ': '], numel(caller{1}) + 2);
      text = message(min(numel(message), numel(caller{1}) + 3):end);
      if (numel(expected) > 3 && strcmp(expected(end-2:end), '...'))
        fits = fits && strncmp(text, expected(1:end-3), numel(expected) - 3);
      else
        fits = fits && strcmp(text, expected);
      end
      expect(fits, '%s opts.%s = %s: expected chain:badOption "%s", got %s "%s"', caller{1}, name, literal, ...
             expected, identifier, message);
    end
  end
  % The host's own option.
  [identifier, message] = refusal(@() solve_elastic_newton(good, target, struct('callback', 3)));
  expect(strcmp(identifier, 'chain:badOption') && ~isempty(strfind(message, 'opts.callback must be a function handle')), ...
         'a bad callback: %s "%s"', identifier, message);
end

function cases = read_cases()
  lines = strsplit(fileread(fullfile(fileparts(mfilename('fullpath')), 'bad_options.txt')), "\n");
  cases = cell(0, 3);
  for k = 1:numel(lines)
    if (isempty(lines{k}) || lines{k}(1) == '#')
      continue;
    end
    cases(end+1, :) = strsplit(lines{k}, "\t");
  end
  expect(size(cases, 1) >= 20, 'bad_options.txt holds %d cases', size(cases, 1));
end

function [identifier, message] = refusal(call)
  identifier = '';
  message = '';
  try
    call();
  catch failure
    identifier = failure.identifier;
    message = failure.message;
  end
end

% The options of both helps are the solver's table, line by line.
function check_help_lists()
  table = strsplit(quenmir_solve_elastic('options'), "\n");
  table = table(~cellfun(@isempty, table));
  expect(numel(table) >= 10, 'the table lists %d options', numel(table));
  for name = {'quenmir_solve_elastic', 'solve_elastic_newton'}
    [folder, base] = fileparts(which(name{1}));   % the module's help file sits beside it
    lines = strsplit(fileread(fullfile(folder, [base, '.m'])), "\n");
    for k = 1:numel(table)
      expect(any(strcmp(lines, ['%', table{k}])), ...
             'help %s does not list "%s" as the solver''s table does (copy quenmir_solve_elastic(''options'') into it, each line after a %%)', ...
             name{1}, table{k});
    end
  end
end

% The callback sees a record per pose; returning true at the third ends
% the solve as 'interrupted', with its warning, at an accepted pose.
function check_callback()
  rest = suite_chain('coil', 40, 2);
  target = suite_target(rest, 0.1, 2);
  seen = containers.Map();   % a handle: the callback's calls count into it
  seen('count') = 0;
  lastwarn('');
  [moved, info] = solve_elastic_newton(rest, target, struct('verbose', 0, 'callback', @(r) stop_at(seen, r, 3)));
  [~, id] = lastwarn();
  expect(strcmp(info.status, 'interrupted') && ~info.converged && strcmp(id, 'chain:interrupted'), ...
         'a callback that stops: status %s, warning %s', info.status, id);
  last = seen('last');
  expect(seen('count') == 3 && all(isfield(last, {'stage', 'fraction', 'kkt', 'energy', 'seconds'})), ...
         'the callback was called %d times', seen('count'));
  % The pose returned is one the solve accepted: moved from the start, its
  % joints closed after the step.
  c = chain_constraints(moved);
  joints = norm(c(chain_columns(moved.bodyCount).joint), inf);
  expect(joints <= 1e-12 && ~isequal(moved.bodyPose, rest.bodyPose), ...
         'the interrupted pose has joint gaps %.1e (or is the start)', joints);
  % A callback that fails ends the solve with the callback's message.
  [identifier, message] = refusal(@() solve_elastic_newton(rest, target, struct('verbose', 0, ...
                                       'callback', @(r) error('mine:own', 'stop here'))));
  expect(strcmp(identifier, 'chain:callbackFailed') && ~isempty(strfind(message, 'stop here')), ...
         'a failing callback: %s "%s"', identifier, message);
end

function stop = stop_at(seen, record, calls)
  seen('count') = seen('count') + 1;
  seen('last') = record;
  stop = seen('count') >= calls;
end

% The chain comes back as the struct given, with only solved fields
% replaced, each in its shape; the given struct is unchanged.
function check_copy()
  rest = suite_chain('coil', 10, 1);
  rest.note = 'kept';
  rest.restAngleA = rest.restAngleA(:).';
  before = rest;
  target = suite_target(rest, 0.05, 1);
  [moved, info] = solve_elastic_newton(rest, target, struct('verbose', 0));
  expect(isequal(rest, before), 'the chain given was modified');
  expect(info.converged, 'the copy case did not converge: %s', info.message);
  expect(strcmp(moved.note, 'kept') && isequal(size(moved.restAngleA), size(rest.restAngleA)) && ...
         isequal(moved.anchorTarget(:), target(:)), 'the chain returned is not the struct given, solved');
end

function expect(condition, varargin)
  if (~condition)
    error('test_solver_host: %s', sprintf(varargin{:}));
  end
end
